#include "api/oserver/oserver_objects.h"

#include <algorithm>
#include <map>

#include "api/oserver/oserver_methods.h"
#include "api/oserver/oserver_server.h"
#include "foundation/log/log.h"

namespace {

std::vector<std::unique_ptr<OServerObject>> live;
std::vector<std::unique_ptr<OServerObject>> deferred;
std::map<uint16_t, OServerFactory> factories;

const char* ClassName(int type) {
    const OServerClass* row = OServerFindClassByType(type);
    return row && type != kOServerServer ? row->name : "Server";
}

}  // namespace

void RegisterOServerFactory(uint16_t type, OServerFactory factory) { factories[type] = factory; }

bool OServerHasFactory(uint16_t type) { return factories.count(type) != 0; }

OServerObject* OServerCreateObject(uint16_t type, OServerClient& client, int persist_id,
                                   std::optional<int> id) {
    auto factory = factories.find(type);
    if (factory == factories.end()) return nullptr;
    std::unique_ptr<OServerObjectBody> body = factory->second();
    if (!body) return nullptr;
    int new_id;
    if (id) {
        new_id = *id;
        client.last_object_id = std::max(client.last_object_id, new_id);
    } else {
        new_id = ++client.last_object_id;
    }
    return OServerAddObject(type, client.handle, persist_id, new_id, std::move(body));
}

OServerObject* OServerAddObject(uint16_t type, int owner, int persist_id, int id,
                                std::unique_ptr<OServerObjectBody> body) {
    auto record = std::make_unique<OServerObject>();
    record->id = id;
    record->type = type;
    record->persist_id = persist_id;
    record->owner = owner;
    record->body = std::move(body);
    live.push_back(std::move(record));
    return live.back().get();
}

OServerObject* OServerFindObject(int id, int handle) {
    for (const auto& record : live)
        if (record->id == id && record->owner == handle) return record.get();
    return nullptr;
}

OServerObject* OServerFindObjectByPointer(const void* target) {
    if (!target) return nullptr;
    for (const auto& record : live)
        if (record->body && record->body->Target() == target) return record.get();
    return nullptr;
}

const std::vector<std::unique_ptr<OServerObject>>& OServerObjects() { return live; }

void OServerDeleteObject(OServerObject& record) {
    auto at = std::find_if(live.begin(), live.end(), [&](const auto& r) { return r.get() == &record; });
    if (at == live.end()) return;
    Log(LogCategory::OServer, 2, "Deleting %s (%d)", ClassName(record.type), record.id);
    std::unique_ptr<OServerObject> taken = std::move(*at);
    live.erase(at);
    // A body may delete further objects while it forgets this one, so each is looked up again.
    std::vector<OServerObject*> others;
    others.reserve(live.size());
    for (const auto& r : live) others.push_back(r.get());
    for (OServerObject* other : others) {
        bool still_live =
            std::any_of(live.begin(), live.end(), [&](const auto& r) { return r.get() == other; });
        if (still_live && other->body) other->body->Forget(*taken);
    }
    if (taken->body) taken->body->Retire();
    if (taken->body && !taken->body->DestroyAtOnce()) deferred.push_back(std::move(taken));
}

void OServerDeleteObjects(int handle, int persist_id) {
    std::vector<OServerObject*> doomed;
    for (const auto& record : live) {
        bool by_owner = handle > 0 && record->persist_id == 0 && record->owner == handle;
        bool by_persist = persist_id > 0 && record->persist_id == persist_id;
        if (by_owner || by_persist) doomed.push_back(record.get());
    }
    for (OServerObject* record : doomed) OServerDeleteObject(*record);
    OServerRunDeferredDestructions();
}

void OServerRunDeferredDestructions() {
    // A body's destructor may delete further objects, which join the queue; take it whole each time.
    while (!deferred.empty()) {
        std::vector<std::unique_ptr<OServerObject>> batch;
        batch.swap(deferred);
        batch.clear();
    }
}

int OServerDeferredCount() { return static_cast<int>(deferred.size()); }

void OServerNotifyClientClosed(const OServerClient& client) {
    std::vector<OServerObject*> all;
    for (const auto& r : live) all.push_back(r.get());
    for (OServerObject* record : all)
        if (record->body) record->body->ClientClosed(client);
}

void OServerClearObjects() {
    std::vector<std::unique_ptr<OServerObject>> all;
    all.swap(live);
    for (auto& r : deferred) all.push_back(std::move(r));
    deferred.clear();
    // Newest first, so that a component goes before the window it sits in.
    while (!all.empty()) all.pop_back();
}

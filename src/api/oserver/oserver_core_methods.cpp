// The server object's methods that work on the object table: describing the interface, creating
// and deleting objects, and the version.
#include "api/oserver/oserver_methods.h"
#include "api/oserver/oserver_objects.h"
#include "api/oserver/oserver_server.h"

namespace {

OServerReply QueryInterface(OServerCall& call) {
    WriteOServerInterface(call.result);
    return OServerReply::Done();
}

// The class named by a creation request, or the error to answer.
const OServerClass* ClassToCreate(const String& name) { return OServerFindClassByName(name.View()); }

OServerReply CreateObject(OServerCall& call) {
    const OServerClass* row = ClassToCreate(call.params.texts[0]);
    if (!row) return OServerReply::Error("Unknown object type");
    OServerObject* record = OServerCreateObject(row->type, call.client, call.params.ints[0]);
    if (!record) return OServerReply::Error("Error creating resource");
    return OServerReply::Int(record->id);
}

OServerReply CreateObjectWithID(OServerCall& call) {
    const OServerClass* row = ClassToCreate(call.params.texts[0]);
    if (!row) return OServerReply::Error("Unknown object type");
    if (!OServerCreateObject(row->type, call.client, call.params.ints[0], call.params.ints[1]))
        return OServerReply::Error("Error creating resource");
    return OServerReply::Done();
}

OServerReply DeleteObject(OServerCall& call) {
    OServerObject* record = call.params.resources[0];
    if (!record) return OServerReply::Error("No resource found");
    OServerDeleteObject(*record);
    return OServerReply::Done();
}

OServerReply DeletePersistentObjects(OServerCall& call) {
    if (call.params.ints[0] > 0) OServerDeleteObjects(0, call.params.ints[0]);
    return OServerReply::Done();
}

OServerReply GetVersion(OServerCall&) { return OServerReply::Int(kOServerVersion); }

constexpr OServerMethod kCoreMethods[] = {
    {kOServerServer, "QueryInterface", "", 'X', 1, "", QueryInterface},
    {kOServerServer, "CreateObject", "SI", 'I', 2, "name, persist_id", CreateObject},
    {kOServerServer, "CreateObjectWithID", "SII", 'V', 3, "name, persist_id, id", CreateObjectWithID},
    {kOServerServer, "DeleteObject", "R", 'V', 4, "id", DeleteObject, "*"},
    {kOServerServer, "DeletePersistentObjects", "I", 'V', 5, "persist_id", DeletePersistentObjects},
    {kOServerServer, "GetVersion", "", 'I', 6, "", GetVersion},
};

}  // namespace

void RegisterOServerCoreMethods() { RegisterOServerMethods(kCoreMethods); }

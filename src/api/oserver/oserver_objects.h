#pragma once
// The remote objects of the API server: every window, component, bitmap, print job or table that a
// client program created. Each is an OServerObject record in one list (creation order) owned by
// this file; the record owns an OServerObjectBody, the state its class keeps (the program object
// itself and whatever goes with it). A record is owned by the handle of the connection that made
// it; an object with a persist id above 0 outlives its connection.
//
// Deleting never frees an object in the middle of the event handling that may still use it: the
// record leaves the list at once, its class hides the object, and the body is destroyed by the next
// run of the deferred destructions (print jobs and tables, which nothing on screen refers to, go at
// once when their class says so).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct OServerClient;
struct OServerObject;

// What a class keeps for one remote object. The destructor destroys the program object.
class OServerObjectBody {
  public:
    virtual ~OServerObjectBody() = default;
    // The program object this record stands for; an 'R' result is matched against it.
    virtual const void* Target() const = 0;
    // Runs once when the object is deleted, before it leaves the screen for good (hide it here).
    virtual void Retire() {}
    // True when the body is destroyed right after Retire instead of by the deferred destructions.
    virtual bool DestroyAtOnce() const { return false; }
    // Another object is being deleted: drop every reference to it (its Target included), so that
    // nothing draws or calls into it afterwards.
    virtual void Forget(const OServerObject& gone) {}
    // A connection closed; a persistent object drops what it kept of that client (a saved reply).
    virtual void ClientClosed(const OServerClient& client) {}
};

struct OServerObject {
    int id = 0;
    uint16_t type = 0;   // OServerType of the class
    int persist_id = 0;  // 0: deleted with its connection; above 0: kept until deleted by this id
    int owner = -1;      // handle of the connection that created it
    std::unique_ptr<OServerObjectBody> body;

    // The body as the class's own type; null when it is another class's.
    template <class Body>
    Body* As() const {
        return dynamic_cast<Body*>(body.get());
    }
};

// Makes the body of a new object of one class; null when it cannot be made.
using OServerFactory = std::unique_ptr<OServerObjectBody> (*)();

// Each creatable class registers its factory once at start-up (a later one replaces it).
void RegisterOServerFactory(uint16_t type, OServerFactory factory);
bool OServerHasFactory(uint16_t type);

// Creates an object of the type for the client: the id is the client's last id plus 1, or with an
// explicit id that id (the client's last id is raised to it). Null when the type has no factory or
// the factory failed; nothing changes then.
OServerObject* OServerCreateObject(uint16_t type, OServerClient& client, int persist_id,
                                   std::optional<int> id = std::nullopt);
// Appends a record for a body made elsewhere (tests, objects adopted by a class).
OServerObject* OServerAddObject(uint16_t type, int owner, int persist_id, int id,
                                std::unique_ptr<OServerObjectBody> body);

// The first live record with that id and owner, or null.
OServerObject* OServerFindObject(int id, int handle);
// The first live record whose body's Target is that pointer, or null.
OServerObject* OServerFindObjectByPointer(const void* target);
// Every live record, in creation order.
const std::vector<std::unique_ptr<OServerObject>>& OServerObjects();

// Deletes one record: logged, taken out of the list, every other body told to Forget it, retired,
// then destroyed at once or queued for the deferred destructions.
void OServerDeleteObject(OServerObject& record);
// Deletes every record with persist id 0 owned by handle (handle above 0), or with that persist id
// (persist id above 0); then runs the deferred destructions.
void OServerDeleteObjects(int handle, int persist_id);
// Destroys every queued body and frees its record.
void OServerRunDeferredDestructions();
// Number of records waiting for the deferred destructions.
int OServerDeferredCount();
// Tells every live body that the connection closed.
void OServerNotifyClientClosed(const OServerClient& client);
// Destroys every record, live or queued, without telling the classes (at exit and between tests).
void OServerClearObjects();

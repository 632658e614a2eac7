#pragma once
// The vocabulary of the API server: the remote classes with their inheritance (a fixed table) and
// the method table, whose rows the classes register at start-up. A request names an object and a
// method; the dispatcher finds the row (the object's class first, then its parents), reads the
// parameters from the request by the row's type letters, runs the row's handler and writes its
// answer into the reply. Nothing changes before a handler runs: every fault of the request is
// answered with status -1 and a text.
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

struct OServerClient;
struct OServerObject;

// Object types of the remote classes; the numbers are those clients send.
enum OServerType : uint16_t {
    kOServerGrob = 0x0,  // base of every component; cannot be created
    kOServerButton = 0x1,
    kOServerListBox = 0x2,
    kOServerLabel = 0x3,
    kOServerEdit = 0x4,
    kOServerBar = 0x5,
    kOServerCheckBox = 0x6,
    kOServerColorBox = 0x7,
    kOServerBevel = 0x8,
    kOServerPaintBox = 0xc,
    kOServerMemo = 0xd,
    kOServerGrid = 0xf,
    kOServerBitmap = 0x80,
    kOServerWindow = 0x100,
    kOServerPrintJob = 0x108,
    kOServerTable = 0x110,
    kOServerServer = 0x200,  // the server itself, object id 0
};

// The API version that GetVersion and QueryInterface give.
inline constexpr int kOServerVersion = 325;

struct OServerClass {
    const char* name;
    const char* alternative;
    uint16_t type;
    int parent;  // parent type, -1 for none
};

// The 17 classes in table order; lookups take the first match.
std::span<const OServerClass> OServerClasses();
const OServerClass* OServerFindClassByType(int type);
// By class name or alternative name, exactly.
const OServerClass* OServerFindClassByName(std::string_view name);
// True when type is base or inherits from it.
bool OServerTypeIsA(int type, int base);

// The parameters of one call, sorted by kind, each kind in the order of its letters.
struct OServerParams {
    static constexpr int kMaxInts = 12, kMaxDoubles = 2, kMaxTexts = 4, kMaxBlobs = 2, kMaxResources = 4,
                         kMaxNodes = 2;
    int ints[kMaxInts] = {};
    double doubles[kMaxDoubles] = {};
    String texts[kMaxTexts];  // in the program's code page
    String blobs[kMaxBlobs];
    // The referenced records, already checked to be this connection's and of the row's class.
    OServerObject* resources[kMaxResources] = {};
    XmlNode* nodes[kMaxNodes] = {};  // children of the request, not copies
};

// What a handler answers. The dispatcher writes it by the row's return letter: 'I' the number, 'S'
// the text (converted to UTF-8), 'R' the id of the record whose Target is the object (no result
// when there is none), 'X' what the handler wrote into the call's result node, 'V' nothing.
class OServerReply {
  public:
    enum class Kind : uint8_t { Answer, Error, Later };

    static OServerReply Done() { return OServerReply(Kind::Answer); }
    static OServerReply Int(int value);
    static OServerReply Text(const String& text);
    static OServerReply Object(const void* target);
    // Status -1 with the text as result; the method must have changed nothing.
    static OServerReply Error(const char* text);
    // No reply now: the handler answers later (OServerSendResult) or has answered already.
    static OServerReply Later() { return OServerReply(Kind::Later); }

    Kind kind() const { return kind_; }
    int number() const { return number_; }
    const String& text() const { return text_; }
    const void* object() const { return object_; }

  private:
    explicit OServerReply(Kind kind) : kind_(kind) {}
    Kind kind_;
    int number_ = 0;
    String text_;
    const void* object_ = nullptr;
};

struct OServerMethod;

// One call as its handler sees it.
struct OServerCall {
    const OServerMethod& method;
    OServerObject* object;  // null for the server object (id 0)
    int object_id;
    OServerParams& params;
    const XmlNode& request;
    // The "result" element for 'X' methods (a scratch node when the request wants no reply).
    XmlNode& result;
    OServerClient& client;
};

using OServerHandler = OServerReply (*)(OServerCall& call);

// One row of the method table.
struct OServerMethod {
    uint16_t type;                // the class the row belongs to (exactly; subclasses inherit it)
    const char* name;             // matched exactly, letter case included
    const char* parameters;       // type letters I D S B R X, one per parameter; "" for none
    char result;                  // I S R X, or V for nothing
    int id;                       // the method id (two names of one operation share it)
    const char* parameter_names;  // comma-separated, for QueryInterface
    OServerHandler handler;
    // For each 'R' letter in order, the class the object must be, by class name, comma-separated:
    // a class accepts its subclasses ("OGrob" any component), "*" accepts any object. Required
    // when the row has 'R' parameters.
    const char* resource_classes = nullptr;
};

// Appends rows to the method table (in the order given; QueryInterface lists them so). Call at
// start-up, before StartOServer.
void RegisterOServerMethods(std::span<const OServerMethod> rows);
std::span<const OServerMethod> OServerMethods();
// Empties the method table (tests).
void ClearOServerMethods();

// Checks every row: letters, counts per kind, return letter and resource classes. A broken table
// stops the program through CriticalError.
void CheckOServerMethodTable();

// The row that serves the method on the type (its class first, then its parents), or null. Of two
// rows with the name on one class, the first whose parameter count is parameter_count is taken,
// else the first (parameter_count -1: always the first).
const OServerMethod* OServerFindMethod(int type, std::string_view name, int parameter_count = -1);

// Runs one request from the client and sends its reply (or the error reply).
void OServerDispatch(const XmlNode& request, OServerClient& client);

// Writes the class and method tables into a result node as QueryInterface answers them.
void WriteOServerInterface(XmlNode& result);

// Registers the rows of the server object that work on the object table itself: QueryInterface,
// CreateObject, CreateObjectWithID, DeleteObject, DeletePersistentObjects and GetVersion. They are
// the first rows of the server class, so they go in before the class's other rows.
void RegisterOServerCoreMethods();

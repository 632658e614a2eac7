#pragma once
// The API server for programs beside the till: a TCP listener (setting "OSERVERPORT", default
// 11000) whose connections send requests as node trees. A connection picks its framing with its
// first four bytes and keeps it: binary frames after a 32-byte opening block that starts with
// kOServerOpeningMagic, or text (the tree's compact form, or XML) ended by the byte 0x03. Requests
// of a connection run in arrival order, each with its reply, before the next is read.
//
// Bounds: a frame body or a text message above kOServerMaxMessageBytes ends the connection, as does
// a client that leaves more than that many reply bytes unread, or one whose receive buffer would
// take those of all clients above kOServerBufferedBytes. Trees nest at most XmlNode::kMaxDepth
// deep; a deeper one is a message that does not parse.
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "foundation/trees/xml_node.h"

inline constexpr uint32_t kOServerOpeningMagic = 0xFA57DA7A;
inline constexpr uint32_t kOServerFrameMagic = 0xFA574EAD;
inline constexpr int kOServerOpeningBytes = 32;
inline constexpr int kOServerDefaultPort = 11000;
inline constexpr int kOServerMaxMessageBytes = 64 << 20;
// The receive buffers of all clients together; a client whose buffer would take them above this is
// disconnected.
inline constexpr int64_t kOServerBufferedBytes = 96LL << 20;
inline constexpr uint8_t kOServerTextEnd = 0x03;

enum class OServerMode : int8_t { Undecided = -1, Text = 0, Binary = 1 };

// One accepted connection. Owned by the server's client list from accept to disconnect; a pointer
// to it is valid until its close hooks have run.
struct OServerClient {
    sockaddr_in peer{};
    int handle = -1;         // the descriptor; remote objects are owned by this number
    int last_object_id = 0;  // the highest object id given out on this connection
    OServerMode mode = OServerMode::Undecided;
    uint8_t opening_block[kOServerOpeningBytes] = {};
    std::vector<uint8_t> buffer;  // received bytes not yet taken; size() is the allocated size
    int used = 0;
    int scanned = 0;              // text mode: bytes already known to hold no end byte
    int pending_frame = 0;        // binary mode: body length of the frame being received, 0 for none
    std::vector<uint8_t> output;  // reply bytes the socket has not taken yet
    size_t output_sent = 0;
    int busy = 0;          // requests of this client running now
    bool closing = false;  // disconnected while busy; freed when the last request returns

    // True when the peer is on this machine (127.0.0.0/8).
    bool IsLoopback() const;
};

// Starts the server once: checks the method table (a broken one stops the program), then, unless
// "DisableAPI" is set, listens on every address. A port that cannot be bound leaves the server
// stopped and the program runs on.
void StartOServer();
// Disconnects every client and closes the listener; nothing when not started.
void StopOServer();
bool OServerStarted();
// The port the server listens on (0 when it does not).
int OServerListeningPort();
// The clients in accept order.
const std::vector<std::unique_ptr<OServerClient>>& OServerClients();

// Frames the tree in the client's mode and sends it; bytes the socket does not take are queued and
// sent when it is writable.
void OServerSend(const XmlNode& tree, OServerClient& client);
// Builds the envelope of the reply to request into an empty reply tree and returns its "data", or
// null when the request is "void" (nothing is sent for it).
XmlNode* OServerReplyEnvelope(XmlNode& reply, const XmlNode& request);
// Replies status -1 with the text.
void OServerReplyError(const XmlNode& request, const char* text, OServerClient& client);
// Replies status 0 with an integer result: the later answer of a request whose handler answered
// Later (the event of a window that waits in DoEvents).
void OServerSendResult(const XmlNode& request, OServerClient& client, int result);

// Runs for every connection that closes, before its objects are deleted.
void AddOServerCloseHook(std::function<void(OServerClient&)> hook);

// For the accept step and tests: adopts a connected non-blocking descriptor as a new client.
OServerClient& OServerAttachClient(int descriptor, const sockaddr_in& peer);
// Takes bytes received on the client: framing, parsing, dispatch. False when the client was
// disconnected by them (the reference is then dangling).
bool OServerReceive(OServerClient& client, std::span<const uint8_t> bytes);
// Closes the connection: hooks, the client's objects without persist id, the descriptor, the
// record. While one of its requests runs, the record is freed when that request returns.
void OServerDisconnect(OServerClient& client);

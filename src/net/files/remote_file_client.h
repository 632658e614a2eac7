#pragma once
// The file-sharing client: every file operation of this terminal runs on the master through remote
// file messages. Open, read and list wait for the master's reply (other processes of the scheduler
// run meanwhile, further remote operations included, each with its own request id); the other
// operations are sent and return at once. A reply that does not come within 30 s ends the program
// with "Orvanto NET not responding. <name> <path>".
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "foundation/containers/ptr_array.h"
#include "foundation/files/remote_files.h"

// One operation waiting for the master's reply; it lives on the stack of the waiting call.
struct PendingRequest {
    FileErrorKind error = FileErrorKind::None;
    int result = 0;          // the handle of an open, the byte count of a read, the names of a list
    int64_t size = 0;        // of an open: negative for a gzip stream
    void* buffer = nullptr;  // of a read: where the data goes, capacity bytes
    int capacity = 0;
    std::vector<String>* names = nullptr;  // of a list
    int id = 0;
    bool done = false;
};

class RemoteFileClient : public RemoteFiles {
  public:
    FileOpenResult Open(const char* path, FileMode mode, int share) override;
    FileIoResult Read(int handle, void* buffer, int count) override;
    FileIoResult Write(int handle, const void* bytes, int count) override;
    bool Flush(int handle) override;
    bool Commit(int handle) override;
    bool Truncate(int handle, int64_t length) override;
    int64_t Seek(int handle, int64_t offset, int whence) override;
    bool Close(int handle) override;
    bool Delete(const char* path) override;
    bool Rename(const char* from, const char* to) override;
    bool MakeDirectory(const char* path) override;
    bool RemoveDirectory(const char* path) override;
    std::vector<String> List(const char* pattern, int kind) override;

    // A reply (operation 101-103) from the master; replies for no pending request are logged and
    // dropped, and so is a reply that is shorter than its layout.
    void OnReply(std::span<const uint8_t> payload);

    // Clears the record, gives it the next id and adds it to the pending list.
    void NewPendingRequest(PendingRequest& record);
    PendingRequest* FindPendingRequest(int id) const;
    // Waits for the record's reply, then takes it off the pending list.
    void WaitReply(const char* name, const char* path, PendingRequest& record);
    int PendingCount() const { return pending_.Count(); }

  private:
    // What the client knows of a handle, so that a seek can say where it went without a reply.
    struct HandleState {
        int64_t position = 0;
        int64_t size = 0;
        bool append = false;  // every write goes to the end
    };
    FileIoResult ReadPart(int handle, void* buffer, int count);

    PtrArray<PendingRequest> pending_;
    int next_id_ = 1;
    std::unordered_map<int, HandleState> handles_;
};

#pragma once
// The master's side of file sharing: it runs the file operations that clients request on its own
// files and answers opens, reads and lists. A client may use only handles that the master opened
// for that same terminal; they are closed when its link drops. Reads and writes carry at most
// orvnet::kMaxTransfer bytes, every text must end within its field, and the private signing key
// (the setting "DocSignKeyFile") is never opened, renamed or deleted for a client. Malformed or
// refused requests change nothing; a refused open or read is answered with an error so that the
// client does not wait.
#include <cstdint>
#include <span>
#include <unordered_map>

class RemoteFileServer {
  public:
    // A request (operation 1-14) from terminal sender.
    void OnRequest(int sender, std::span<const uint8_t> payload);
    // Closes every file opened for the terminal.
    void CloseTerminalFiles(int terminal);
    // Files open for the terminal (tests, diagnostics).
    int OpenCount(int terminal) const;

  private:
    bool Owns(int sender, int handle) const;
    void Open(int sender, std::span<const uint8_t> payload);
    void Read(int sender, std::span<const uint8_t> payload);
    void Write(int sender, std::span<const uint8_t> payload);
    void OnHandle(int sender, uint8_t op, std::span<const uint8_t> payload);
    void List(int sender, std::span<const uint8_t> payload);
    void Rename(std::span<const uint8_t> payload);
    void OnPath(uint8_t op, std::span<const uint8_t> payload);

    std::unordered_map<int, int> owners_;  // handle (without the local mark) -> terminal
};

// True when the program path names a private signing key (the documents' or the tunnel device's),
// by another name, link or location included.
bool IsSigningKeyFile(const char* path);

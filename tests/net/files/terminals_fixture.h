#pragma once
// Several terminals in one process: a router that delivers each message to the terminals its
// destination includes, switching ThisTerminal to the receiver while it is handled, and records
// what was sent; or, after DeliverInPasses, delivers them one by one in scheduler passes. Runs in a fresh
// folder (the master's files), with the file-sharing rows registered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "net/files/file_sharing.h"
#include "net/messages/net_message.h"
#include "support/temp_folder.h"

class TerminalsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        getcwd(saved_directory_, sizeof saved_directory_);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        saved_number_ = ThisTerminal.number;
        ThisTerminal.number = 2;
        RegisterFileSharingHandlers();
        SetNetMessageRouter([this](const NetMessagePtr& message) { Route(message); });
    }
    void TearDown() override {
        UnregisterProcess(DeliverOne, this);
        SetNetMessageRouter(nullptr);
        UnregisterFileSharingHandlers();
        FileSharingServer().CloseTerminalFiles(2);
        FileSharingServer().CloseTerminalFiles(3);
        ThisTerminal.number = saved_number_;
        ASSERT_EQ(chdir(saved_directory_), 0);
    }

    // Runs body as terminal number.
    template <typename Body>
    void As(int number, Body body) {
        int saved = ThisTerminal.number;
        ThisTerminal.number = number;
        body();
        ThisTerminal.number = saved;
    }

    // Sends bytes as terminal from to destination.
    void SendAs(int from, int destination, const std::string& bytes) {
        As(from, [&] {
            NetworkSendMessage(destination, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        });
    }

    // Handles the deferred messages as terminal number.
    void ProcessDeferredAs(int number) {
        As(number, [] { ProcessDeferredMessages(-1); });
    }

    // From now on messages wait in a queue, and a scheduler process that also runs inside waits
    // delivers one of them per pass.
    void DeliverInPasses() {
        queued_ = true;
        RegisterProcess("test message delivery", DeliverOne, this, kRunsWhenRestricted | kIdleProcess);
    }

    static std::string Text(const NetMessage& message) {
        return std::string(reinterpret_cast<const char*>(message.payload.data()), message.payload.size());
    }

    TempFolder folder_;
    std::vector<NetMessagePtr> sent;  // every message, in the order sent
    int terminals = 3;
    bool delivering = true;  // false: record only

  private:
    void Route(const NetMessagePtr& message) {
        sent.push_back(message);
        if (!delivering) return;
        if (queued_) {
            queue_.push_back(message);
            return;
        }
        Deliver(message);
    }

    static bool DeliverOne(void* context) {
        auto* self = static_cast<TerminalsTest*>(context);
        if (self->queue_.empty()) return false;
        NetMessagePtr message = self->queue_.front();
        self->queue_.pop_front();
        self->Deliver(message);
        return true;
    }

    void Deliver(const NetMessagePtr& message) {
        for (int t = 1; t <= terminals; ++t) {
            int d = message->destination;
            bool included = d == kToEveryTerminal || (d == kToOthers && t != message->source) || d == t;
            if (included) As(t, [&] { DeliverNetMessage(message); });
        }
    }

    bool queued_ = false;
    std::deque<NetMessagePtr> queue_;
    char saved_directory_[4096] = {};
    int saved_number_ = 1;
};

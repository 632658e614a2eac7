#pragma once
// Every terminal of a site in one process. A message leaves through the router and reaches each
// other destination terminal on a later scheduler pass, delivered with ThisTerminal set to that
// terminal, as a link would; a message for the sending terminal itself is delivered at once. Timed
// actions let a test act as another terminal while one terminal is inside a wait.
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "net/messages/net_message.h"

class LoopbackSite {
  public:
    explicit LoopbackSite(std::set<int> terminals) : terminals_(std::move(terminals)) {
        saved_terminal_ = ThisTerminal.number;
        SetNetMessageRouter([this](const NetMessagePtr& message) { Route(message); });
        RegisterProcess("Loopback site", Pump, this, kRunsWhenRestricted | kIdleProcess);
    }
    ~LoopbackSite() {
        UnregisterProcess(Pump, this);
        SetNetMessageRouter(nullptr);
        while (ProcessDeferredMessages(-1)) {
        }
        ThisTerminal.number = saved_terminal_;
    }

    void ActAs(int terminal) { ThisTerminal.number = terminal; }
    int Acting() const { return ThisTerminal.number; }

    // Runs action as terminal once the monotonic clock has passed after_ms from now.
    void At(int64_t after_ms, int terminal, std::function<void()> action) {
        actions_.push_back({MonotonicMillis() + after_ms, terminal, std::move(action)});
    }
    // Delivers what is in flight, and what that causes, until nothing is left.
    void Deliver() {
        while (DeliverOne()) {
        }
    }
    // The master's main loop: the messages it deferred.
    void RunMasterMainLoop() {
        As(1, [] {
            while (ProcessDeferredMessages(-1)) {
            }
        });
    }
    // Runs fn with ThisTerminal set to terminal.
    void As(int terminal, const std::function<void()>& fn) {
        int acting = ThisTerminal.number;
        ThisTerminal.number = terminal;
        fn();
        ThisTerminal.number = acting;
    }
    // Drops what is in flight to (or from) a terminal that died.
    void Cut(int terminal) {
        std::erase_if(in_flight_, [terminal](const auto& item) {
            return item.first == terminal || item.second->source == terminal;
        });
    }

    std::vector<NetMessagePtr> sent;

  private:
    struct Action {
        int64_t due_ms;
        int terminal;
        std::function<void()> action;
    };

    void Route(const NetMessagePtr& message) {
        sent.push_back(message);
        for (int terminal : terminals_) {
            int destination = message->destination;
            bool included = destination == kToEveryTerminal || destination == terminal ||
                            (destination == kToOthers && terminal != message->source);
            if (!included) continue;
            if (terminal == message->source)
                DeliverNetMessage(message);
            else
                in_flight_.push_back({terminal, message});
        }
    }

    bool DeliverOne() {
        if (in_flight_.empty()) return false;
        auto [terminal, message] = in_flight_.front();
        in_flight_.erase(in_flight_.begin());
        As(terminal, [&] { DeliverNetMessage(message); });
        return true;
    }

    static bool Pump(void* context) {
        auto* site = static_cast<LoopbackSite*>(context);
        bool work = false;
        int64_t now = MonotonicMillis();
        for (size_t i = 0; i < site->actions_.size();) {
            if (site->actions_[i].due_ms <= now) {
                Action action = std::move(site->actions_[i]);
                site->actions_.erase(site->actions_.begin() + static_cast<long>(i));
                site->As(action.terminal, action.action);
                work = true;
            } else {
                ++i;
            }
        }
        // One message per pass, so that waits see answers arrive one at a time.
        return site->DeliverOne() || work;
    }

    std::set<int> terminals_;
    std::vector<std::pair<int, NetMessagePtr>> in_flight_;
    std::vector<Action> actions_;
    int saved_terminal_;
};

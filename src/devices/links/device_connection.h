#pragma once
// A connection pairs a parent's port with a child's input and carries bytes both ways. Each device
// holds its DeviceLinkEnd: it writes into the queue leading away from it, reads the queue leading
// toward it, and can set the status word of its peer. The drivers process owns connections and ends.
#include <cstdint>
#include <span>

#include "devices/links/device_queue.h"

class Device;
class DeviceLinkEnd;

enum class LinkSide : uint8_t {
    Child = 0,   // held in the child's inputs; writes the up queue
    Parent = 1,  // held in the parent's ports; writes the down queue
};

class DeviceConnection {
  public:
    DeviceConnection(Device& parent, Device& child) : parent_(parent), child_(child) {}

    DeviceQueue down;  // parent (port side) to child
    DeviceQueue up;    // child to parent

    Device& Parent() const { return parent_; }
    Device& Child() const { return child_; }

    // Writes from side: Parent writes down, Child writes up.
    void Write(LinkSide side, std::span<const uint8_t> data);
    void Pause(LinkSide side, int milliseconds);
    // Sets the status of the device opposite side (the child from Parent), unless it is unavailable.
    void SetStatus(LinkSide side, uint32_t value);
    // The status of the device opposite side.
    uint32_t GetStatus(LinkSide side) const;

  private:
    Device& parent_;
    Device& child_;
};

class DeviceLinkEnd {
  public:
    DeviceLinkEnd(DeviceConnection& connection, LinkSide side) : connection_(connection), side_(side) {}

    void Write(std::span<const uint8_t> data) { connection_.Write(side_, data); }
    void Pause(int milliseconds) { connection_.Pause(side_, milliseconds); }
    int ReadByte() { return Incoming().ReadByte(); }
    int Pending() { return Incoming().Pending(); }
    // The queue toward this end holds no chunk.
    bool QueueEmpty() const { return Incoming().IsEmpty(); }
    // Drops everything queued toward this end.
    void ClearIncoming() { Incoming().Clear(); }
    Device& Peer() const { return side_ == LinkSide::Parent ? connection_.Child() : connection_.Parent(); }
    void SetPeerStatus(uint32_t value) { connection_.SetStatus(side_, value); }
    uint32_t PeerStatus() const { return connection_.GetStatus(side_); }
    // Calls the peer's Control.
    int ControlPeer(std::span<const uint8_t> message);

    DeviceConnection& Connection() const { return connection_; }
    LinkSide Side() const { return side_; }

  private:
    DeviceQueue& Incoming() const { return side_ == LinkSide::Parent ? connection_.up : connection_.down; }

    DeviceConnection& connection_;
    LinkSide side_;
};

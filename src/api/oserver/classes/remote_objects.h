#pragma once
// The bodies of the remote objects: the program object each record stands for, and what the
// server keeps beside it (a window's waiting DoEvents request and event queue, a paint box's
// picture, a bitmap's saved clips). When an object is deleted every other body drops its pointers
// to it at once, so that nothing draws or calls into it, even before the deferred destruction.
#include <deque>
#include <memory>
#include <vector>

#include "api/oserver/oserver_objects.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "foundation/trees/xml_node.h"
#include "ui/components/component.h"
#include "ui/graphics/bitmap.h"
#include "ui/window/window.h"

class Edit;

// A component of any kind; its destructor takes the component out of its window.
class ComponentBody : public OServerObjectBody {
  public:
    explicit ComponentBody(std::unique_ptr<Component> made) : component(std::move(made)) {}
    const void* Target() const override { return component.get(); }
    void Retire() override { component->SetVisibleState(false); }
    // A button forgets a bitmap it shows, a check list the button bound to it.
    void Forget(const OServerObject& gone) override;

    std::unique_ptr<Component> component;
};

// A paint box also remembers the bitmap it shows.
class PaintBoxBody : public ComponentBody {
  public:
    PaintBoxBody();
    void Forget(const OServerObject& gone) override;

    Bitmap* bitmap = nullptr;  // a remote bitmap, not owned
    bool mask_mode = false;
};

// A window with its events. The events that came while no DoEvents waited are kept oldest first;
// beyond kMaxEvents the oldest go.
class WindowBody : public OServerObjectBody {
  public:
    static constexpr size_t kMaxEvents = 1024;
    ~WindowBody() override;
    const void* Target() const override { return &window; }
    void Retire() override;
    void Forget(const OServerObject& gone) override;
    void ClientClosed(const OServerClient& client) override;

    // Drops a waiting DoEvents request without answering it.
    void DropSavedRequest();
    void QueueEvent(int code);

    std::unique_ptr<XmlNode> saved_request;  // the waiting DoEvents, or null
    OServerClient* saved_client = nullptr;
    std::deque<int> events;
    Edit* card_edit = nullptr;  // not owned
    int card_mask = 0;
    Window window;
};

// A bitmap with the clips its client saved with ClipPush: kept here rather than on the toolkit's
// one clip stack, so that no client can unbalance the screen's own clips.
class BitmapBody : public OServerObjectBody {
  public:
    static constexpr size_t kMaxClips = 20;
    const void* Target() const override { return &bitmap; }

    Bitmap bitmap;
    std::vector<PixelRect> clips;
};

class PrintJobBody : public OServerObjectBody {
  public:
    const void* Target() const override { return &job; }
    bool DestroyAtOnce() const override { return true; }

    PrintJob job;
};

class TableBody : public OServerObjectBody {
  public:
    const void* Target() const override { return &table; }
    bool DestroyAtOnce() const override { return true; }

    Table table;
};

// Registers the factory of every creatable class.
void RegisterRemoteObjectFactories();

// The typed parts of a record; null when the record is of another class.
Component* ComponentOf(const OServerObject& record);
WindowBody* WindowBodyOf(const OServerObject& record);
Window* WindowOf(const OServerObject& record);
Bitmap* BitmapOf(const OServerObject& record);
PrintJob* PrintJobOf(const OServerObject& record);
Table* TableOf(const OServerObject& record);

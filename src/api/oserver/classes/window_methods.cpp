// The methods of remote windows, and how their events reach the client.
#include "api/oserver/classes/class_methods.h"
#include "api/oserver/classes/remote_events.h"
#include "api/oserver/classes/remote_objects.h"
#include "api/oserver/oserver_server.h"
#include "ui/components/edit.h"
#include "ui/components/paint_box.h"
#include "ui/input/card_data.h"
#include "ui/screen/screen.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"

namespace {

using M = RemoteMethod;

// Escape that pressed nothing, as the client sees it.
constexpr int kEscapeEvent = -2;

WindowBody* FindWindowBody(const Window* window) {
    for (const std::unique_ptr<OServerObject>& record : OServerObjects()) {
        WindowBody* body = WindowBodyOf(*record);
        if (body != nullptr && &body->window == window) return body;
    }
    return nullptr;
}

// A client waits on one window at a time: what its other windows queued is dropped.
void DropOtherQueues(const OServerCall& call, const WindowBody& waited) {
    for (const std::unique_ptr<OServerObject>& record : OServerObjects()) {
        WindowBody* body = WindowBodyOf(*record);
        if (body != nullptr && body != &waited && record->owner == call.client.handle) body->events.clear();
    }
}

OServerReply DoEvents(OServerCall& call, WindowBody& body) {
    remote::ReleaseRefresh();
    DropOtherQueues(call, body);
    if (body.saved_request) return OServerReply::Int(-1);
    if (!body.events.empty()) {
        const int code = body.events.front();
        body.events.pop_front();
        return OServerReply::Int(code);
    }
    if (!body.window.shown) body.window.show(true);
    body.saved_request = std::make_unique<XmlNode>();
    body.saved_request->CopyFrom(&call.request);
    body.saved_client = &call.client;
    return OServerReply::Later();
}

OServerReply PollEvents(OServerCall& call, WindowBody& body) {
    remote::ReleaseRefresh();
    DropOtherQueues(call, body);
    if (body.events.empty()) return OServerReply::Int(-1);
    const int code = body.events.front();
    body.events.pop_front();
    return OServerReply::Int(code);
}

// A component of this very window, or null: the window keeps pointers only to its own
// components, which tell it when they go.
Component* OwnComponent(const OServerCall& call, int index, const Window& window) {
    Component* component = remote::ComponentParam(call, index);
    return component != nullptr && component->window == &window ? component : nullptr;
}

}  // namespace

void OServerWindowEvent(const Window* window, int code) {
    OServerRunDeferredDestructions();
    WindowBody* body = FindWindowBody(window);
    if (body == nullptr) return;
    if (body->card_edit != nullptr && CardDataPending() && CardDataMatches(body->card_mask)) {
        body->card_edit->SetText(CardDataText().CStr());
        ClearCardData();
        code = body->card_edit->code;
    }
    if (code == kNoDialogCode && PendingToolbarCommand == kToolbarEscape) {
        PendingToolbarCommand = kToolbarNone;
        code = kEscapeEvent;
    }
    if (body->saved_request) {
        // Taken first: sending may run the scheduler, and the window may go meanwhile.
        std::unique_ptr<XmlNode> request = std::move(body->saved_request);
        OServerClient* client = body->saved_client;
        body->saved_client = nullptr;
        OServerSendResult(*request, *client, code);
        return;
    }
    body->QueueEvent(code);
}

void OServerPaintBoxHook(int, int, PaintBox& box) {
    const OServerObject* record = OServerFindObjectByPointer(&box);
    const PaintBoxBody* body = record != nullptr ? record->As<PaintBoxBody>() : nullptr;
    if (body == nullptr || body->bitmap == nullptr) return;
    const Bitmap& picture = *body->bitmap;
    if (body->mask_mode)
        ScreenBitmap.Blit(box.x1, box.y1, picture, 0, 0, picture.Width(), picture.Height(),
                          BlitMode::KeyColour);
    else
        ScreenBitmap.StretchBlit(box.x1, box.y1, box.x2 - box.x1 + 1, box.y2 - box.y1 + 1, picture, 0, 0,
                                 picture.Width(), picture.Height(), true);
}

void ConnectRemoteWindowEvents() {
    DialogLoopLinks links = CurrentDialogLoopLinks();
    links.report_remote_result = [](Window& window, int code) { OServerWindowEvent(&window, code); };
    SetDialogLoopLinks(std::move(links));
}

OServerReply RunWindowMethod(OServerCall& call) {
    WindowBody* body = WindowBodyOf(*call.object);
    if (body == nullptr) return OServerReply::Error(kInvalidResource);
    Window& window = body->window;
    const auto& i = call.params.ints;
    const String& text = call.params.texts[0];
    switch (MethodOf(call)) {
        case M::WindowInit:
            if (!remote::PlaceFits(i[0], i[1], i[2], i[3])) return OServerReply::Error(kOutOfRange);
            window.Init(i[0], i[1], i[2], i[3], text.CStr());
            remote::HoldRefresh();
            break;
        case M::WindowHide:
            window.hide();
            remote::ReleaseRefresh();
            break;
        case M::WindowShow:
            window.show(i[0] != 0);
            remote::ReleaseRefresh();
            break;
        case M::WindowIsVisible:
            return OServerReply::Int(window.shown ? 1 : 0);
        case M::WindowDoEvents:
            return DoEvents(call, *body);
        case M::WindowInvalidate:
            window.Invalidate();
            break;
        case M::WindowSetSize:
            if (!remote::PlaceFits(0, 0, i[0], i[1])) return OServerReply::Error(kOutOfRange);
            window.SetSize(i[0], i[1]);
            remote::HoldRefresh();
            break;
        case M::WindowMoveTo:
            window.MoveTo(i[0], i[1], i[2] != 0);
            break;
        case M::WindowGetWidth:
            return OServerReply::Int(window.width);
        case M::WindowGetHeight:
            return OServerReply::Int(window.height);
        case M::WindowSetFocusTo: {
            Component* component = OwnComponent(call, 0, window);
            if (component == nullptr) return OServerReply::Error(kInvalidResource);
            (void)window.SetFocusTo(component);
            break;
        }
        case M::WindowSetBackColor:
            window.SetBackColor(i[0]);
            break;
        case M::WindowGetBackColor:
            return OServerReply::Int(window.back_color);
        case M::WindowComponentCount:
            return OServerReply::Int(window.components.Count());
        case M::WindowGetComponent:
            if (i[0] < 0 || i[0] >= window.components.Count()) return OServerReply::Object(nullptr);
            return OServerReply::Object(window.components.Get(i[0]));
        case M::WindowGetFocusComponent:
            return OServerReply::Object(window.focus);
        case M::WindowAddComponent: {
            Component* component = remote::ComponentParam(call, 0);
            if (component == nullptr) return OServerReply::Error(kInvalidResource);
            window.AddComponent(component);
            break;
        }
        case M::WindowRemoveComponent: {
            Component* component = remote::ComponentParam(call, 0);
            if (component == nullptr) return OServerReply::Error(kInvalidResource);
            window.RemoveComponent(component);
            break;
        }
        case M::WindowSetControlList: {
            Component* list = OwnComponent(call, 0, window);
            if (list == nullptr) return OServerReply::Error(kInvalidResource);
            SetControlList(window, list);
            break;
        }
        case M::WindowSetCaption:
            window.SetCaption(text.CStr());
            remote::HoldRefresh();
            break;
        case M::WindowGetCaption:
            return OServerReply::Text(String(window.title));
        case M::WindowSetActiveLayer:
            window.SetActiveLayer(i[0]);
            break;
        case M::WindowGetActiveLayer:
            return OServerReply::Int(window.active_layer);
        case M::WindowSetCreationLayer:
            window.SetCreationLayer(i[0]);
            break;
        case M::WindowSetCardEdit: {
            const OServerObject* record = call.params.resources[0];
            Component* component = record != nullptr ? ComponentOf(*record) : nullptr;
            if (record != nullptr && record->type == kOServerEdit && component != nullptr) {
                body->card_edit = static_cast<Edit*>(component);
                body->card_mask = i[0];
            } else {
                body->card_edit = nullptr;
                body->card_mask = 0;
            }
            break;
        }
        case M::WindowPollEvents:
            return PollEvents(call, *body);
        default:
            return OServerReply::Error(kNotSupported);
    }
    return OServerReply::Done();
}

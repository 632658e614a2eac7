#include "api/oserver/classes/remote_objects.h"

#include "api/oserver/classes/remote_events.h"
#include "api/oserver/oserver_methods.h"
#include "ui/components/bar.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/color_box.h"
#include "ui/components/edit.h"
#include "ui/components/grid.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"
#include "ui/components/paint_box.h"
#include "ui/window/dirty_grid.h"

void ComponentBody::Forget(const OServerObject& gone) {
    const void* target = gone.body->Target();
    if (auto* button = dynamic_cast<Button*>(component.get()); button != nullptr && button->bitmap == target)
        button->SetBitmap(nullptr);
    if (auto* list = dynamic_cast<ListBox*>(component.get()); list != nullptr && list->bound_button == target)
        list->bound_button = nullptr;
}

PaintBoxBody::PaintBoxBody() : ComponentBody(std::make_unique<PaintBox>()) {}

void PaintBoxBody::Forget(const OServerObject& gone) {
    if (bitmap != gone.body->Target()) return;
    bitmap = nullptr;
    component->Invalidate();
}

WindowBody::~WindowBody() = default;

void WindowBody::Retire() {
    RefreshHoldUntil = 0;
    window.hide();
}

void WindowBody::Forget(const OServerObject& gone) {
    if (card_edit != nullptr && card_edit == gone.body->Target()) {
        card_edit = nullptr;
        card_mask = 0;
    }
}

void WindowBody::ClientClosed(const OServerClient& client) {
    if (saved_client == &client) DropSavedRequest();
}

void WindowBody::DropSavedRequest() {
    saved_request.reset();
    saved_client = nullptr;
}

void WindowBody::QueueEvent(int code) {
    if (events.size() >= kMaxEvents) events.pop_front();
    events.push_back(code);
}

namespace {

template <class Kind>
std::unique_ptr<OServerObjectBody> MakeComponent() {
    return std::make_unique<ComponentBody>(std::make_unique<Kind>());
}

template <class Body>
std::unique_ptr<OServerObjectBody> MakeBody() {
    return std::make_unique<Body>();
}

}  // namespace

void RegisterRemoteObjectFactories() {
    RegisterOServerFactory(kOServerButton, MakeComponent<Button>);
    RegisterOServerFactory(kOServerListBox, MakeComponent<ListBox>);
    RegisterOServerFactory(kOServerLabel, MakeComponent<Label>);
    RegisterOServerFactory(kOServerEdit, MakeComponent<Edit>);
    RegisterOServerFactory(kOServerBar, MakeComponent<Bar>);
    RegisterOServerFactory(kOServerCheckBox, MakeComponent<CheckBox>);
    RegisterOServerFactory(kOServerColorBox, MakeComponent<ColorBox>);
    RegisterOServerFactory(kOServerBevel, MakeComponent<Bevel>);
    RegisterOServerFactory(kOServerMemo, MakeComponent<Memo>);
    RegisterOServerFactory(kOServerGrid, MakeComponent<Grid>);
    RegisterOServerFactory(kOServerPaintBox, MakeBody<PaintBoxBody>);
    RegisterOServerFactory(kOServerWindow, MakeBody<WindowBody>);
    RegisterOServerFactory(kOServerPrintJob, MakeBody<PrintJobBody>);
    RegisterOServerFactory(kOServerTable, MakeBody<TableBody>);
}

Component* ComponentOf(const OServerObject& record) {
    auto* body = record.As<ComponentBody>();
    return body != nullptr ? body->component.get() : nullptr;
}

WindowBody* WindowBodyOf(const OServerObject& record) { return record.As<WindowBody>(); }

Window* WindowOf(const OServerObject& record) {
    auto* body = record.As<WindowBody>();
    return body != nullptr ? &body->window : nullptr;
}

Bitmap* BitmapOf(const OServerObject& record) {
    auto* body = record.As<BitmapBody>();
    return body != nullptr ? &body->bitmap : nullptr;
}

PrintJob* PrintJobOf(const OServerObject& record) {
    auto* body = record.As<PrintJobBody>();
    return body != nullptr ? &body->job : nullptr;
}

Table* TableOf(const OServerObject& record) {
    auto* body = record.As<TableBody>();
    return body != nullptr ? &body->table : nullptr;
}

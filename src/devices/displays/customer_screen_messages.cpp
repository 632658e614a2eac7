#include "devices/displays/customer_screen_messages.h"

#include <cmath>
#include <optional>

#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/displays/customer_display.h"
#include "devices/displays/customer_display_sale.h"
#include "devices/displays/display_list.h"
#include "devices/framework/device_ids.h"
#include "devices/network/device_messages.h"
#include "foundation/format/money.h"
#include "foundation/translation/translate.h"

namespace {

using namespace customer_screen;

constexpr double kEpsilon = 1e-6;
// Products of this type are sold as part of another and never listed on their own.
constexpr int kHiddenProductType = 2;

std::optional<ProductRecord> Article(int code) {
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    if (!articles) return std::nullopt;
    return articles->GetByCode<ProductRecord>(code);
}

void AddLine(XmlNode& lines, std::string_view left, std::string_view right) {
    XmlNode* line = lines.AddElement("line");
    (void)line->AddText("left", String(left).CStr());
    (void)line->AddText("right", String(right).CStr());
}

String Money(double amount) { return FormatMoneyIn(CurrentMoneySettings().current_currency, amount); }

// A document that holds nothing travels as no bytes at all, which empties the pane.
std::string Message(uint8_t type, std::string_view flag, const XmlNode& document) {
    std::string bytes(1, static_cast<char>(type));
    bytes += flag;
    if (document.Kind() != XmlKind::None) bytes += document.ToString(XmlForm::Bml).View();
    return bytes;
}

void Send(std::string_view bytes) {
    const int display = GetTerminalParamInt("DSPDEF", 0);
    if (display < 1) return;
    const DeviceConfig* config = FindDeviceConfig(DisplayDeviceId(display));
    if (!config || config->GetHex("DEV_ID") != kGraphicalDisplayType) return;
    (void)SendDeviceMessage(DisplayDeviceId(display),
                            {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

void Empty(XmlNode& document) { document.FreeContent(false); }

}  // namespace

XmlNode& CustomerScreenExtraLines() {
    static XmlNode lines;
    return lines;
}

XmlNode& CustomerScreenContent() {
    static XmlNode content;
    return content;
}

XmlNode BuildCustomerScreenLines() {
    XmlNode lines(String("lines"));
    for (const DisplayListItem& item : DisplayListItems()) {
        const std::optional<ProductRecord> article = Article(item.product_code);
        if (!article || article->product_type == kHiddenProductType) continue;
        String left = String::Format("%1s %s", FormatQuantity(item.quantity, &*article).CStr(),
                                     item.description.CStr());
        if (left.Length() > kMaxLeftText) left = String(left.View().substr(0, kMaxLeftText));
        AddLine(lines, left.View(), item.price < 0 ? std::string_view() : Money(item.price).View());
    }
    const double total = CustomerDisplayTotal();
    const double change = CustomerDisplayChange();
    if (std::fabs(total) > kEpsilon || std::fabs(change) > kEpsilon) AddLine(lines, "", "");
    if (std::fabs(total) > kEpsilon) AddLine(lines, Translate("TOTAL"), Money(total).View());
    if (std::fabs(change) > kEpsilon) AddLine(lines, Translate("CHANGE"), Money(change).View());
    for (const auto& extra : CustomerScreenExtraLines().Children())
        AddLine(lines, extra->GetText("left", "").View(), extra->GetText("right", "").View());
    return lines;
}

std::string CustomerScreenLinesMessage() {
    const char hold = CustomerScreenExtraLines().ChildCount() > 0 ? 1 : 0;
    return Message(kLinesMessage, std::string_view(&hold, 1), BuildCustomerScreenLines());
}

std::string CustomerScreenContentMessage() { return Message(kContentMessage, {}, CustomerScreenContent()); }

void SendCustomerScreenLines() { Send(CustomerScreenLinesMessage()); }

void SendCustomerScreenContent() { Send(CustomerScreenContentMessage()); }

void SetCustomerScreenAutoHide(bool on) {
    const char bytes[] = {static_cast<char>(kLinesMessage), static_cast<char>(kAutoHideMarker),
                          static_cast<char>(on ? 1 : 0)};
    Send(std::string_view(bytes, sizeof bytes));
}

void ShowCustomerDisplayContent(int display, const XmlNode* document) {
    if (!document) {
        Empty(CustomerScreenExtraLines());
        Empty(CustomerScreenContent());
        SendCustomerScreenLines();
        SendCustomerScreenContent();
        return;
    }
    if (document->Name() == String("text")) {
        const XmlNode* content = document->Find("content");
        const XmlNode* first = content ? content->Child(0) : nullptr;
        const XmlNode* second = content ? content->Child(1) : nullptr;
        const String text1 = first ? first->Text("") : String();
        const String text2 = second ? second->Text("") : String();
        (void)ShowOnCustomerDisplay(DisplayKind::FirstLineMain, {text1.View()}, {text2.View()}, display);
        return;
    }
    if (document->Name() != String("graphical")) return;

    const bool cleanup = document->GetInt("cleanup", 0) != 0;
    if (cleanup) ClearCustomerScreen(true, true);
    const XmlNode* extra = document->Find("extra_image");
    if (!extra) extra = document->Find("extra_text");
    if (extra) {
        if (extra->ChildCount() > 0)
            CustomerScreenContent().CopyFrom(extra);
        else
            Empty(CustomerScreenContent());
    }
    const XmlNode* lines = document->Find("content");
    const bool replace_lines = !extra || lines;
    if (replace_lines) {
        if (lines)
            CustomerScreenExtraLines().CopyFrom(lines);
        else
            Empty(CustomerScreenExtraLines());
    }
    if (extra || cleanup) SendCustomerScreenContent();
    if (replace_lines || cleanup) SendCustomerScreenLines();
}

#include "documents/layouts/doc_layout_dialog.h"

#include <algorithm>

#include "data/catalogue/parameter_records.h"
#include "documents/layouts/doc_layout.h"
#include "documents/templates/doc_template.h"
#include "documents/templates/template_editor_dialog.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/components/paint_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/graphics/bitmap.h"
#include "ui/help/help_viewer.h"
#include "ui/screen/screen.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {
constexpr int kHelpPage = 5063;

enum Code {
    kOk = 1,
    kCancel,
    kHelp,
    kClear,
    kToggle,
    kTemplates,
    kDocumentList = 10,
    kTypeList,
    kFieldList,
    kAlignList,
    kCheck = 20,  // the check boxes report 20 and above
};

constexpr int kFiscalFlags = kCountryCertifiedDocuments;

bool Certified() { return (CountryFlags & kFiscalFlags) != 0; }

class DocumentConfigurationDialog {
  public:
    explicit DocumentConfigurationDialog(Table& table)
        : table_(table),
          window_(0, 0, 62, 56, Translate("Document Configuration")),
          documents_(&window_, 1, 1, 9, 20, Translate("Document"), kDocumentList),
          types_(&window_, 11, 1, 12, 8, Translate("Type\atype"), kTypeList),
          columns_(&window_, 11, 11, 12, "", int(EditType::WholeNumber), true, 0, Translate("Columns"), 0, 2,
                   false, 0),
          header_footer_(&window_, 11, 16, 7, "", int(EditType::WholeNumber), true, 0, Translate("H/F"), 0, 1,
                         false, 0),
          templates_(&window_, 19, 16, 4, 4, "...", kTemplates, -1, 0),
          fields_(&window_, 25, 1, 22, 20, Translate("Fields"), kFieldList),
          toggle_(&window_, 25, 22, 22, 4, "+ / -", kToggle, 0x43FF, 0),
          column_(&window_, 49, 1, 12, "", int(EditType::WholeNumber), true, 0, Translate("Column"), 0, 3,
                  false, 0),
          size_(&window_, 49, 6, 12, "", int(EditType::WholeNumber), true, 0, Translate("Size"), 0, 3, false,
                0),
          alignment_(&window_, 49, 11, 12, 9, Translate("Alignment"), kAlignList),
          bold_(&window_, 49, 21, 12, Translate("Bold / Red"), kCheck, 0),
          double_size_(&window_, 49, 24, 12, Translate("Double size"), kCheck + 1, 0),
          extras_(&window_, 1, 23, Translate("Print Extras"), 2, -1, 0, 0),
          with_price_(&window_, 1, 26, 22, Translate("with price"), kCheck + 2, 0),
          without_price_(&window_, 1, 29, 22, Translate("without price"), kCheck + 3, 0),
          no_price_(&window_, 1, 32, 22, Translate("Do not print price"), kCheck + 4, 0),
          no_field_names_(&window_, 25, 27, 22, Translate("Do not print field names"), kCheck + 5, 0),
          no_details_(&window_, 25, 30, 22, Translate("Do not print details"), kCheck + 6, 0),
          copies_(&window_, 49, 28, 12, "1", int(EditType::WholeNumber), true, 0, Translate("Copies"), 0, 3,
                  false, 0),
          preview_(
              &window_, 1, 36, 60, 12, [this](int x, int y, PaintBox& box) { DrawPreview(x, y, box); },
              nullptr, nullptr, nullptr),
          help_(&window_, 1, 49, 10, 6, Translate("Help"), kHelp, kHelpButtonColour, 0),
          clear_(&window_, 12, 49, 10, 6, Translate("Clear"), kClear, 0x1BFF, 0),
          cancel_(&window_, 40, 49, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          ok_(&window_, 51, 49, 10, 6, Translate("OK"), kOk, kOkButtonColour, 0) {
        for (int n = 1; n <= 99; ++n) documents_.AddItem(String::FromInt(n).CStr(), n, 0);
        types_.AddItem(Translate("Request"), kLayoutRequest, 0);
        types_.AddItem(Translate("Bill"), kLayoutBill, 0);
        alignment_.AddItem(Translate("Left"), kFieldAlignLeft, 0);
        alignment_.AddItem(Translate("Centered"), kFieldAlignCentre, 0);
        alignment_.AddItem(Translate("Right"), kFieldAlignRight, 0);
        fields_.MakeCheckList(&toggle_);
        documents_.SelectFirst();
        types_.SelectFirst();
        window_.Center(false);
    }

    void Run() {
        table_.BeginEdit();
        ShowDocument();
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == -1 && PendingToolbarCommand == kToolbarEscape) code = kCancel;
            PendingToolbarCommand = kToolbarNone;
            if (code == -1) continue;
            if (code != kDocumentList && code != kTypeList && code != kFieldList) StoreControls();
            if (code == kCancel) {
                table_.Rollback();
                break;
            }
            if (code == kOk) {
                if (!ValidateAll()) continue;
                table_.Commit();
                break;
            }
            Act(code);
            ShowDocument();
        }
        window_.hide();
    }

  private:
    int Type() const { return std::max(types_.SelectedCode(), 0); }
    int Document() const { return std::max(documents_.SelectedCode(), 1); }
    int SelectedField() const { return fields_.SelectedCode(); }

    std::optional<DocLayoutRecord> Record(int field) {
        return table_.Working().Get<DocLayoutRecord>({Type(), Document(), field});
    }
    void PutRecord(int field, int col, int size, int flags) {
        DocLayoutRecord record;
        record.cd_tipo = Type();
        record.cd_doc = Document();
        record.cd_campo = field;
        record.cd_col = col;
        record.cd_size = size;
        record.cd_flags = flags;
        (void)table_.Working().Put(&record, true);
    }
    void EraseRecord(int field) {
        if (!Record(field)) return;
        DocLayoutRecord record;
        record.cd_tipo = Type();
        record.cd_doc = Document();
        record.cd_campo = field;
        (void)table_.Working().Erase(&record, true);
    }

    void Act(int code) {
        switch (code) {
            case kHelp:
                ShowHelpPage(kHelpPage);
                break;
            case kTemplates:
                EditTemplatesDialog();
                break;
            case kToggle:
                fields_.ToggleCheck();
                StoreControls();
                break;
            case kClear:
                if (Confirm(Translate("Do you want to clear this type of document?"), nullptr)) {
                    EraseRecord(0);
                    for (int field = 1; field <= kLayoutFieldCount; ++field) EraseRecord(field);
                }
                break;
            default:
                break;
        }
    }

    // Writes the controls into the document's records (before a button acts).
    void StoreControls() {
        int columns = columns_.GetInt();
        if (columns != 0) {
            int flags = std::clamp(header_footer_.GetInt(), 0, 9) | kLayoutCopiesSet;
            if (with_price_.GetState()) flags |= kLayoutWithPrice;
            if (without_price_.GetState()) flags |= kLayoutWithoutPrice;
            if (no_price_.GetState()) flags |= kLayoutNoPrice;
            if (no_field_names_.GetState()) flags |= kLayoutNoFieldNames;
            if (no_details_.GetState()) flags |= kLayoutNoDetails;
            PutRecord(0, columns, copies_.GetInt(), flags);
        }
        int field = SelectedField();
        if (field < 1) return;
        int index = fields_.IndexFromCode(field);
        if (fields_.GetMark(index)) {
            int col = std::max(std::min(column_.GetInt(), columns), 1);
            String size_text = size_.GetText();
            int size = size_text.Trim().IsEmpty() ? LayoutField(field).text_width - 1 : size_.GetInt();
            size = std::max(size, 1);
            if (columns > 0 && col + size - 1 > columns) size = std::max(columns - col + 1, 1);
            int flags = std::max(alignment_.SelectedCode(), 0);
            if (bold_.GetState()) flags |= kFieldEmphasis;
            if (double_size_.GetState()) flags |= kFieldDouble;
            PutRecord(field, col, size, flags);
        } else {
            EraseRecord(field);
        }
    }

    void ShowDocument() {
        int type = Type();
        int selected = SelectedField();
        fields_.Clear();
        for (int code = 1; code <= kLayoutFieldCount; ++code) {
            if (!IsLayoutFieldAvailable(type, code)) continue;
            fields_.AddItem(Translate(LayoutField(code).long_label), code, 0);
            fields_.SetMark(fields_.Count() - 1, Record(code).has_value());
        }
        if (selected < 0 || fields_.SetSelected(selected) != 0) fields_.SelectFirst();

        std::optional<DocLayoutRecord> document = Record(0);
        bool bill = type == kLayoutBill;
        bool fiscal_bill = bill && Certified();
        if (document) {
            int flags = document->cd_flags;
            columns_.SetInt(document->cd_col);
            with_price_.SetState((flags & kLayoutWithPrice) != 0);
            without_price_.SetState((flags & kLayoutWithoutPrice) != 0);
            no_price_.SetState((flags & kLayoutNoPrice) != 0);
            no_details_.SetState(!fiscal_bill && (flags & kLayoutNoDetails) != 0);
            no_field_names_.SetState((flags & kLayoutNoFieldNames) != 0);
            copies_.SetInt((flags & kLayoutCopiesSet) && document->cd_size >= 1 ? document->cd_size : 1);
            header_footer_.SetInt(std::clamp(flags & kLayoutTemplateIndexMask, 1, 9));
        } else {
            columns_.SetText("");
            with_price_.SetState(bill);
            without_price_.SetState(bill);
            no_price_.SetState(0);
            no_details_.SetState(0);
            no_field_names_.SetState(0);
            copies_.SetText("");
            header_footer_.SetText("");
        }
        for (CheckBox* box : {&with_price_, &without_price_, &no_price_}) box->SetEnableState(bill);
        no_details_.SetEnableState(!fiscal_bill);

        int field = SelectedField();
        std::optional<DocLayoutRecord> record = field >= 1 ? Record(field) : std::nullopt;
        if (record && fields_.GetMark(fields_.IndexFromCode(field))) {
            column_.SetInt(record->cd_col);
            size_.SetInt(record->cd_size);
            int align = record->cd_flags & kFieldAlignMask;
            (void)alignment_.SetSelected(align == 0 ? kFieldAlignRight : align);
            bold_.SetState((record->cd_flags & kFieldEmphasis) != 0);
            double_size_.SetState((record->cd_flags & kFieldDouble) != 0);
        } else {
            column_.SetText("");
            size_.SetText("");
            alignment_.SelectFirst();
            bold_.SetState(0);
            double_size_.SetState(0);
        }
        window_.ShowOrInvalidate();
    }

    bool ValidateAll() {
        if (!Certified()) return true;
        for (int document = 0; document <= 99; ++document)
            if (!ValidateDocumentLayout(table_.Working(), document)) {
                ShowQueuedWarnings();
                return false;
            }
        return true;
    }

    void ShowQueuedWarnings() {
        while (ShowNextBufferedMessage(nullptr)) {
        }
    }

    // The document's fields as boxes over its columns.
    void DrawPreview(int x, int y, PaintBox& box) {
        Bitmap& screen = ScreenBitmap;
        int width = box.x2 - box.x1, height = box.y2 - box.y1;
        screen.FillRect(box.x1, box.y1, box.x2, box.y2, 0);
        screen.Rect(box.x1, box.y1, box.x2, box.y2, 255);
        screen.DrawText(x + 4, y + 2, 1, 0, 255, Translate("Introduction of Data"));
        std::optional<DocLayoutRecord> document = Record(0);
        int columns = document && document->cd_col > 0 ? document->cd_col : 40;
        int top = y + height / 3, bottom = box.y2 - 4;
        for (int column = 0; column <= columns; column += 5) {
            int px = box.x1 + 2 + column * (width - 4) / columns;
            screen.FillRect(px, top - 3, px, top - 1, 255);
        }
        for (const DocLayoutRecord& field : FieldsOfDocument()) {
            int size = field.cd_size * ((field.cd_flags & kFieldDouble) && columns > 30 ? 2 : 1);
            int left = box.x1 + 2 + (field.cd_col - 1) * (width - 4) / columns;
            int right = box.x1 + 2 + std::min(field.cd_col - 1 + size, columns) * (width - 4) / columns - 1;
            if (right <= left) continue;
            screen.Rect(left, top, right, bottom, 255);
            int align = field.cd_flags & kFieldAlignMask;
            int text_x = align == kFieldAlignLeft     ? left + 2
                         : align == kFieldAlignCentre ? (left + right) / 2
                                                      : right - 2;
            int text_align = align == kFieldAlignLeft ? 0 : align == kFieldAlignCentre ? 1 : 2;
            screen.DrawText(text_x, top + 2, 1, text_align, 255,
                            Translate(LayoutField(field.cd_campo).short_label));
        }
    }

    std::vector<DocLayoutRecord> FieldsOfDocument() {
        std::vector<DocLayoutRecord> fields;
        const Table& working = table_.Working();
        for (int i = 0; i < working.Count(); ++i) {
            std::optional<DocLayoutRecord> record = working.GetAt<DocLayoutRecord>(i);
            if (record && record->cd_tipo == Type() && record->cd_doc == Document() &&
                record->cd_campo >= 1 && record->cd_campo <= kLayoutFieldCount)
                fields.push_back(*record);
        }
        return fields;
    }

    Table& table_;
    Window window_;
    ListBox documents_;
    ListBox types_;
    Edit columns_;
    Edit header_footer_;
    Button templates_;
    ListBox fields_;
    Button toggle_;
    Edit column_;
    Edit size_;
    ListBox alignment_;
    CheckBox bold_;
    CheckBox double_size_;
    Label extras_;
    CheckBox with_price_;
    CheckBox without_price_;
    CheckBox no_price_;
    CheckBox no_field_names_;
    CheckBox no_details_;
    Edit copies_;
    PaintBox preview_;
    Button help_;
    Button clear_;
    Button cancel_;
    Button ok_;
};
}  // namespace

void EditDocumentConfiguration() {
    Table* table = Table::Lookup(DocLayoutRecord::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(DocLayoutRecord))) return;
    DocumentConfigurationDialog(*table).Run();
}

// The methods of remote tables.
#include <vector>

#include "api/oserver/classes/class_methods.h"
#include "api/oserver/classes/remote_objects.h"
#include "data/exchange/packet_table.h"
#include "data/tables/table.h"
#include "data/tables/table_changes.h"
#include "ui/components/list_box.h"
#include "ui/lists/table_lists.h"

namespace {

using M = RemoteMethod;

Table* TableParam(const OServerCall& call, int index) {
    const OServerObject* record = call.params.resources[index];
    return record != nullptr ? TableOf(*record) : nullptr;
}

ListBox* ListBoxParam(const OServerCall& call, int index) {
    Component* component = remote::ComponentParam(call, index);
    return component != nullptr && component->Kind() == ComponentKind::ListBox
               ? static_cast<ListBox*>(component)
               : nullptr;
}

// A record of the table's layout filled from a node of field values (the others zero).
std::vector<uint8_t> RecordFromNode(const Table& table, const XmlNode& node) {
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordSize()), 0);
    NodeToRecord(table, node, record.data());
    return record;
}

// The relational operators: each gives a new table that becomes the first parameter's.
std::optional<Table> Operator(const OServerCall& call, const Table& table) {
    const auto& t = call.params.texts;
    const auto& i = call.params.ints;
    auto other = [&](int index) -> const Table* { return TableParam(call, index); };
    switch (MethodOf(call)) {
        case M::TableJoin:
            if (other(1) == nullptr) return std::nullopt;
            return i[0] != 0 ? table.InnerJoin(*other(1), t[0].View(), t[1].View())
                             : table.LeftJoin(*other(1), t[0].View(), t[1].View());
        case M::TableFilter:
            return table.Filter(t[0].View(), i[0], t[1].View(), FilterOperand::FieldOrConstant);
        case M::TableFilterIn:
        case M::TableFilterNotIn:
            if (other(1) == nullptr) return std::nullopt;
            return MethodOf(call) == M::TableFilterIn
                       ? table.FilterIn(t[0].View(), *other(1), t[1].View())
                       : table.FilterNotIn(t[0].View(), *other(1), t[1].View());
        case M::TableUnion:
            if (other(1) == nullptr) return std::nullopt;
            return table.Union(*other(1));
        case M::TableSelect:
            return table.Select(t[0].View());
        case M::TableSort:
            return table.Sort(t[0].View(), i[0] != 0);
        case M::TableFirst:
            return table.FirstN(i[0]);
        case M::TableGroup:
            return table.Group(t[0].View());
        case M::TableUnite: {
            if (other(1) == nullptr) return std::nullopt;
            const Table* others[] = {other(1)};
            return table.Unite(others);
        }
        case M::TableNameFields:
            return NameFields(table, t[0].View());
        case M::TableCast:
            if (other(1) == nullptr) return std::nullopt;
            return table.Cast(*other(1));
        default:
            return std::nullopt;
    }
}

}  // namespace

OServerReply RunTableMethod(OServerCall& call) {
    Table* target = TableOf(*call.object);
    if (target == nullptr) return OServerReply::Error(kInvalidResource);
    Table& table = *target;
    const auto& i = call.params.ints;
    switch (MethodOf(call)) {
        case M::TableInit: {
            // A second handle on a table the program has open would write the same file behind the
            // program's back.
            if (Table::Lookup(call.params.texts[0].View()) != nullptr)
                return OServerReply::Error("Table in use");
            if (!table.OpenFromNodes(call.params.texts[0].View(), *call.params.nodes[0]))
                return OServerReply::Error("Invalid table name");
            return OServerReply::Done();
        }
        case M::TableSize:
            return OServerReply::Int(table.Count());
        case M::TableFetchRecord:
            if (const uint8_t* record = table.RecordAt(i[0])) RecordToNode(table, record, call.result);
            return OServerReply::Done();
        case M::TableDeleteRecord:
        case M::TableUpdateRecord: {
            if (table.RecordSize() == 0) return OServerReply::Error("Table has no fields");
            std::vector<uint8_t> record = RecordFromNode(table, *call.params.nodes[0]);
            if (MethodOf(call) == M::TableDeleteRecord)
                (void)table.Erase(record.data(), true);
            else
                (void)table.Put(record.data(), true);
            return OServerReply::Int(0);
        }
        case M::TableCopyTo: {
            Table* result = TableParam(call, 0);
            if (result == nullptr) return OServerReply::Error(kInvalidResource);
            result->Assign(table, true);
            return OServerReply::Done();
        }
        case M::TableApplyChanges: {
            Table* original = TableParam(call, 0);
            Table* final = TableParam(call, 1);
            if (original == nullptr || final == nullptr) return OServerReply::Error(kInvalidResource);
            if (!ApplyTableChanges(table, *original, *final))
                return OServerReply::Error("Changes not applied");
            if (table.Save() == Table::SaveResult::Failed) return OServerReply::Error("Table not saved");
            return OServerReply::Done();
        }
        case M::TableGenID: {
            std::optional<int32_t> next = table.NextCounter();
            if (!next) return OServerReply::Error("No counter");
            return OServerReply::Int(*next);
        }
        case M::TableAddToListBox:
        case M::TableAddToListBoxWithColor: {
            ListBox* list = ListBoxParam(call, 0);
            if (list == nullptr) return OServerReply::Error(kInvalidResource);
            FillListFromResponse(table, *list, MethodOf(call) == M::TableAddToListBoxWithColor, false);
            return OServerReply::Done();
        }
        case M::TableFetchKey: {
            if (table.RecordSize() == 0) return OServerReply::Done();
            std::vector<uint8_t> key = RecordFromNode(table, *call.params.nodes[0]);
            if (const uint8_t* record = table.FindRecordOf(key.data()))
                RecordToNode(table, record, call.result);
            return OServerReply::Done();
        }
        default:
            break;
    }
    Table* result = TableParam(call, 0);
    if (result == nullptr) return OServerReply::Error(kInvalidResource);
    std::optional<Table> made = Operator(call, table);
    if (!made) return OServerReply::Error(kInvalidResource);
    result->Assign(*made, true);
    return OServerReply::Done();
}

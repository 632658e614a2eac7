/*
 * Keeps one replaceable callback per operation in a function-local static, built on first use, so
 * that a module may install its action even during static initialisation; until then the getters
 * return an empty function.
 */
#include "sales/registers/register_actions.h"

#include <utility>

namespace {

CreditNoteAction& CreditNote() {
    static CreditNoteAction action;
    return action;
}

ProcessDetailAction& ProcessDetail() {
    static ProcessDetailAction action;
    return action;
}

}  // namespace

void SetCreditNoteAction(CreditNoteAction action) { CreditNote() = std::move(action); }
void SetProcessDetailAction(ProcessDetailAction action) { ProcessDetail() = std::move(action); }
const CreditNoteAction& RegistersCreditNote() { return CreditNote(); }
const ProcessDetailAction& RegistersProcessDetail() { return ProcessDetail(); }

#include "foundation/hooks/hooks.h"

void StartupTablesLoadedHook() {}
void ExternalModulesHook() {}
void ProductionPlanningHook() {}
void ProductionTableListener() {}
void ShutdownHook() {}
void DayCloseHook(int) {}
void ShiftClosedHook(int) {}
void CashierOpenedHook(int) {}
void CashierScreenHook() {}
void IntegrationConfigHook(const IntegrationSettings&) {}
void MaintenanceChoiceHook() {}
void DocumentLinesHook(const Mesa&) {}
void DocumentIssuedHook(const Mesa&, const Document&) {}
void TablePaymentHook(const Mesa&, const PaymentRecord&) {}
void OrderLinesHook(const OrderLineList&, int, int) {}
void DocumentCancelHook(const Document&) {}
void DocumentReRegisterHook(const Document&) {}
int ReturnMinusOne() { return kNoSpecialTable; }
void IgnoredNetMessage(const NetMessage&) {}

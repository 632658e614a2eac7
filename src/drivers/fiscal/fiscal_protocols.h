#pragma once
// The protocols of the fiscal printer models; each file defines its maker.
#include <memory>

#include "drivers/fiscal/legal_printer.h"

std::unique_ptr<FiscalProtocol> MakeBematechProtocol(LegalPrinter& printer);
// Sweda micropos, Sweda Labor and ICS MicroP.O.S.: the KX command family.
std::unique_ptr<FiscalProtocol> MakeKxProtocol(LegalPrinter& printer);
std::unique_ptr<FiscalProtocol> MakeSaremaProtocol(LegalPrinter& printer);
std::unique_ptr<FiscalProtocol> MakeFasyProtocol(LegalPrinter& printer);
std::unique_ptr<FiscalProtocol> MakeFs345Protocol(LegalPrinter& printer);
std::unique_ptr<FiscalProtocol> MakeFs600Protocol(LegalPrinter& printer);
std::unique_ptr<FiscalProtocol> MakeEpsonProtocol(LegalPrinter& printer);
std::unique_ptr<FiscalProtocol> MakeSwedaSt200Protocol(LegalPrinter& printer);
std::unique_ptr<FiscalProtocol> MakeTremolProtocol(LegalPrinter& printer);

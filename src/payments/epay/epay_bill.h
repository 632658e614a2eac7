#pragma once
// The payment blocks of a bill: for every payment plug-in its print name, the bill's payment bar
// code (with its digits beneath) and, when the plug-in has an SMS number, the SMS line; then the
// bill's announcement to the payment service with the lines it gives.
#include "documents/jobs/print_job.h"

class Mesa;

void PrintEpayPaymentBlocks(Mesa& table, PrintJob& job, int document_type, double total);

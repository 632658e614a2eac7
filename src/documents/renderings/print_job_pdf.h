#pragma once
// A print job as a one-page PDF receipt, 82 mm wide and as long as its lines: 40 columns of 2 mm,
// lines 4 mm high (8 in double size), with logos, pictures, bar codes and QR symbols, laid out by
// the layout engine and written by the PDF writer.
#include "foundation/text/string.h"

class PrintJob;

// Page geometry in millimetres.
inline constexpr double kReceiptPageWidth = 82;
inline constexpr double kReceiptMargin = 1;
inline constexpr double kReceiptWidth = 80;
inline constexpr double kReceiptColumn = 2;
inline constexpr double kReceiptLine = 4;

// The PDF file of the job.
String RenderPrintJobPdf(const PrintJob& job);
// The height in millimetres of the page RenderPrintJobPdf makes.
double PrintJobPageHeight(const PrintJob& job);

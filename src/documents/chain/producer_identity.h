#pragma once
// Who produced this program, as printed on certified documents and written into audit files. These
// are settings of the installation; the defaults name no certified product.
#include "foundation/text/string.h"

// "ProductCompanyTaxID": the producer's tax number; "999999990" by default.
[[nodiscard]] String ProducerTaxNumber();
// "SoftwareCertificateNumber": the number of the program's certificate; "0" (not certified) by
// default.
[[nodiscard]] String SoftwareCertificateNumber();
// "ProductID": product name and producer separated by exactly one '/'; a setting without exactly
// one '/' gives the default "Orvanto/Orvanto developers".
[[nodiscard]] String ProductId();

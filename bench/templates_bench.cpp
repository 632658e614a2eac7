// Cost of printing a receipt's header and footer from a certified template. The signature and field
// checks and the compiled regular expressions are kept between receipts, so a receipt costs the
// expansion of its lines only; the counters show how many checks and compilations the run made.
#include <benchmark/benchmark.h>

#include "documents/jobs/print_job.h"
#include "documents/templates/doc_template.h"
#include "documents/templates/document_context.h"
#include "documents/templates/template_printing.h"
#include "documents/templates/template_store.h"
#include "foundation/settings/program_settings.h"

namespace {
DocTemplate Receipt() {
    DocTemplate receipt;
    receipt.key = TemplateKey(kTemplateReceipt, 0);
    receipt.header = {"\\s0\\no\\s1",
                      "\\ds",
                      "\\mo",
                      "\\cp \\lo",
                      "Tel. \\tf",
                      "Reg. \\cv n. \\nr",
                      "Share capital \\cs",
                      "Tax number \\nc",
                      "",
                      "Client:  <!TYPE=\"FLAG\" ID=\"ol\"!>",
                      "Tax no.: \\cl",
                      "Address: \\mc",
                      "",
                      "\\s0\\dc \\nd\\s1",
                      "Date \\dt  Time \\ho"};
    receipt.footer = {"",     "\\s2TOTAL       \\{regex,^ *(.*)$,$1}\\vt\\s3",
                      "",     "\\ti",
                      "\\fp", "\\{condition,\\np,>,2}Persons \\np"};
    receipt.signature = receipt.ComputeSignature(true);
    return receipt;
}

void PrintReceiptTemplate(benchmark::State& state) {
    CountryFlags = kCountryCertifiedDocuments;
    LoadedTemplates().Clear();
    LoadedTemplates().Add(Receipt());
    LoadedTemplates().Sort();
    DocumentContext context;
    context.client_name = "Maria";
    context.document_number = "FS 1/23";
    context.total = {"   12,30", 12.3};
    context.taxes = {{23, 12.3, 2.3}};
    context.persons = 3;
    uint64_t checks = TemplateFieldCheckCount();
    int compiled = TemplateRegexCompileCount();
    for (auto _ : state) {
        PrintJob job;
        AddTemplateSection(job, TemplateKey(kTemplateReceipt, 0), false, context);
        AddTemplateSection(job, TemplateKey(kTemplateReceipt, 0), true, context);
        benchmark::DoNotOptimize(job.LineNodeCount());
    }
    state.counters["field_checks"] = static_cast<double>(TemplateFieldCheckCount() - checks);
    state.counters["regex_compiles"] = TemplateRegexCompileCount() - compiled;
    LoadedTemplates().Clear();
}
BENCHMARK(PrintReceiptTemplate);
}  // namespace

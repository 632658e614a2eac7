// The methods of remote print jobs.
#include "api/oserver/classes/class_methods.h"
#include "api/oserver/classes/remote_objects.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/template_printing.h"
#include "drivers/printers/system_printer.h"

namespace {

using M = RemoteMethod;

}  // namespace

OServerReply RunPrintJobMethod(OServerCall& call) {
    PrintJob* target = PrintJobOf(*call.object);
    if (target == nullptr) return OServerReply::Error(kInvalidResource);
    PrintJob& job = *target;
    const auto& i = call.params.ints;
    const std::string_view text = call.params.texts[0].View();
    switch (MethodOf(call)) {
        case M::PrintJobAdd:
            job.AddText(text);
            break;
        case M::PrintJobAddCr:
            job.AddLine(text);
            break;
        case M::PrintJobAddCenterCr:
            job.AddCentredLine(text);
            break;
        case M::PrintJobAddDoubleCenterCr:
            job.AddDoubleCentredLine(text);
            break;
        case M::PrintJobAddSeq:
            // A control code is one byte of the job's serialised form.
            if (i[0] < 0 || i[0] > 255) return OServerReply::Error(kOutOfRange);
            job.AddControl(static_cast<PrintCode>(i[0]));
            break;
        case M::PrintJobAddDocLine:
            AddTemplateLine(job, call.params.texts[0], DocumentContext{});
            break;
        case M::PrintJobAddDoc:
            AddTemplateSection(job, i[0], i[1] != 0, DocumentContext{});
            break;
        case M::PrintJobAddSepLine:
            job.AddRule(i[0]);
            break;
        case M::PrintJobListStart:
            job.SetHeading(text);
            break;
        case M::PrintJobListAdd:
            job.NextHeading(text);
            break;
        case M::PrintJobListEnd:
            job.CloseHeading();
            break;
        case M::PrintJobLineCount:
            return OServerReply::Int(job.LineCount());
        case M::PrintJobClear:
            job.Clear();
            break;
        case M::PrintJobInvert:
            job.ToggleUpsideDown();
            break;
        case M::PrintJobCopyFrom: {
            const OServerObject* source = call.params.resources[0];
            PrintJob* other = source != nullptr ? PrintJobOf(*source) : nullptr;
            if (other == nullptr) return OServerReply::Error(kInvalidResource);
            if (other != &job) job = *other;
            break;
        }
        case M::PrintJobSendTo:
            job.Send(i[0] == 0 ? GetSystemPrinter() : i[0]);
            break;
        default:
            return OServerReply::Error(kNotSupported);
    }
    return OServerReply::Done();
}

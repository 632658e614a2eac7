/*
 * Drives an exporter step by step into a file, then reopens that file and counts what can be read
 * back. The writing stream sits in its own block, so it is closed before the check opens the same
 * path.
 */
#include "closing/saft/saft_file.h"

#include "closing/saft/saft_exporter.h"
#include "foundation/files/file_stream.h"
#include "foundation/files/file_text_sink.h"
#include "foundation/time/calendar.h"

SaftFileResult WriteSaftFile(SaftExporter& exporter, const char* path, bool compress) {
    const int share = compress ? kShareCompressed : kShareNone;
    {
        FileStream file;
        if (!file.Open(path, FileMode::Write, share)) return SaftFileResult::NotCreated;
        FileTextSink sink(file);
        SaftRunState state;
        while (exporter.Step(sink, state)) {
        }
        const bool committed = file.Commit();
        // Close comes first in the condition, so the file is closed even when the commit or the
        // export failed.
        if (!file.Close() || !committed || exporter.HasFailed()) return SaftFileResult::NotWritten;
    }
    FileStream check;
    if (!check.Open(path, FileMode::Read, share)) return SaftFileResult::NotWritten;
    // The size of a gzip stream is known only by reading it through.
    int64_t size = 0;
    char buffer[65536];
    for (int got; (got = check.Read(buffer, sizeof buffer)) > 0;) size += got;
    if (check.HasFailed() || size != exporter.BytesWritten()) return SaftFileResult::NotWritten;
    return SaftFileResult::Written;
}

String SaftFileName(const String& tax_number, int store_zone, int first_day, int last_day, bool compress) {
    // Trimming precedes the replacement, so outer blanks vanish and inner ones become '_': " 123
    // 456 " in zone 7 starts "saftpt-123_456-007-".
    String number = String(tax_number).Trim().Replace(" ", "_");
    return String::Format("saftpt-%s-%03d-%s-%s.xml%s", number.CStr(), store_zone,
                          FormatDateYYMMDD(first_day).CStr(), FormatDateYYMMDD(last_day).CStr(),
                          compress ? ".gz" : "");
}

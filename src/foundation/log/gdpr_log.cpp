#include "foundation/log/gdpr_log.h"

#include "foundation/files/directory.h"
#include "foundation/time/clocks.h"

namespace {

const char* SubjectName(GdprSubject subject) {
    switch (subject) {
        case GdprSubject::Report:
            return "Report";
    }
    return "?";
}

const char* ActionName(GdprAction action) {
    switch (action) {
        case GdprAction::Read:
            return "Read";
    }
    return "?";
}

// A subject comes from records and report files; a tab or line break in it would forge a field or a
// whole line of the audit.
String OneField(std::string_view text) {
    String field;
    for (char c : text) field.AppendChar(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    return field;
}

}  // namespace

GdprLog& GdprLog::Instance() {
    static GdprLog log(kGdprAuditFolder);
    return log;
}

GdprLog::GdprLog(std::string_view folder) : folder_(folder) {}

String GdprLog::DayFile(DayNumber day) const {
    const PackedDate date = DayToDate(day);
    return String::Format("%s%04d%02d%02d.log", folder_.CStr(), date.Year(), date.Month(), date.Day());
}

bool GdprLog::OpenDay(DayNumber day) {
    if (open_day_ == day && file_.IsOpen()) return true;
    if (file_.IsOpen()) (void)file_.Close();
    open_day_ = -1;
    String folder = folder_;
    if (!folder.IsEmpty()) folder = folder.Mid(0, folder.Length() - 1);
    (void)MakeDirectory(folder.CStr());
    if (!file_.Open(DayFile(day).CStr(), FileMode::Append)) return false;
    open_day_ = day;
    return true;
}

void GdprLog::Start() {
    started_ = true;
    (void)OpenDay(UnixToDay(NowLocalSeconds()));
}

void GdprLog::Close() {
    started_ = false;
    open_day_ = -1;
    if (file_.IsOpen()) (void)file_.Close();
}

void GdprLog::Write(GdprSubject subject, std::string_view what, GdprAction action, int employee,
                    int terminal) {
    if (!started_) return;
    const UnixSeconds now = NowLocalSeconds();
    if (!OpenDay(UnixToDay(now))) return;
    const DateAndTime at = UnixToDateTime(now);
    const String line =
        String::Format("%04d-%02d-%02d %02d:%02d:%02d\t%d\t%d\t%s\t%s\t%s", at.date.Year(), at.date.Month(),
                       at.date.Day(), at.time.hours, at.time.minutes, at.time.seconds, terminal, employee,
                       SubjectName(subject), OneField(what).CStr(), ActionName(action));
    // Each line reaches the system at once, so that a crash loses no audit entry already made.
    if (!file_.WriteLine(line.View()) || !file_.Flush()) {
        (void)file_.Close();
        open_day_ = -1;
    }
}

#pragma once
// The data-protection audit log: one line for each time somebody reads or changes personal data or a
// report, in a file of its own for each day ("YYYYMMDD.log" under the audit folder). A line holds the
// local date and time, the terminal, the employee, the kind of subject, the subject and the action,
// separated by tabs. Entries made before Start or after Close are dropped; a file that cannot be
// written drops its lines and is tried again with the next entry.
#include <string_view>

#include "foundation/files/file_stream.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

enum class GdprSubject : int {
    Report = 2,
};

enum class GdprAction : int {
    Read = 3,
};

inline constexpr const char* kGdprAuditFolder = "files\\audit\\";

class GdprLog {
  public:
    // The program's logger, created on first use; it writes under kGdprAuditFolder.
    static GdprLog& Instance();

    // folder ends with a separator.
    explicit GdprLog(std::string_view folder);

    // Opens today's file (creating the folder) and starts taking entries.
    void Start();
    // Closes the file; entries are dropped until the next Start.
    void Close();
    bool IsStarted() const { return started_; }

    // Appends the line of one event by the employee at this terminal, at the local time now. A day
    // that has turned since the last entry opens that day's file.
    void Write(GdprSubject subject, std::string_view what, GdprAction action, int employee, int terminal);

    // The file that holds the entries of the day.
    String DayFile(DayNumber day) const;

  private:
    bool OpenDay(DayNumber day);

    String folder_;
    bool started_ = false;
    DayNumber open_day_ = -1;
    FileStream file_;
};

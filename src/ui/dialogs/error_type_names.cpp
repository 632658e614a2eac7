#include "ui/dialogs/error_type_names.h"

namespace {

struct ErrorTypeRow {
    ErrorType type;
    const char* name;
};

constexpr ErrorTypeRow kErrorTypeNames[] = {
    {ErrorType::Jvm, "JVM Error"},
    {ErrorType::Access, "Access Error"},
    {ErrorType::IllegalVersion, "ILLEGAL VERSION"},
    {ErrorType::File, "File Error"},
    {ErrorType::Stream, "Disk Error"},
    {ErrorType::Network, "Network Error"},
    {ErrorType::UnknownMessage, "Unknown Msg"},
    {ErrorType::Share, "Share Error"},
    {ErrorType::Internal, "Internal Error"},
    {ErrorType::Table, "Table Error"},
    {ErrorType::Database, "Database"},
    {ErrorType::Antenna, "Antenna error"},
    {ErrorType::Picture, "Bitmap error"},
    {ErrorType::Parsing, "Parsing Error"},
    {ErrorType::Printer, "Printer Error"},
    {ErrorType::Hardware, "Hardware Error"},
    {ErrorType::InvalidEmployee, "Invalid Employee"},
    {ErrorType::Syntax, "Syntax Error"},
    {ErrorType::Printing, "Printing error"},
    {ErrorType::InvalidVersion, "Invalid version"},
    {ErrorType::Account, "Account"},
    {ErrorType::InvalidRequest, "Invalid Request"},
    {ErrorType::Devices, "Devices"},
    {ErrorType::Reservations, "Reservations"},
};

}  // namespace

const char* ErrorTypeName(ErrorType type) {
    for (const ErrorTypeRow& row : kErrorTypeNames)
        if (row.type == type) return row.name;
    return "";
}

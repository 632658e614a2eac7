#pragma once
// A print job as one text, to compare with what a test expects: texts as they are, control codes as
// {n}, QR codes as {qr level,scale} before their content.
#include <string>

#include "documents/jobs/print_job.h"

inline std::string JobText(const PrintJob& job) {
    std::string out;
    for (const auto& line : job.Lines().Children()) {
        for (const auto& entry : line->Children()) {
            if (entry->Name().Equals("seq")) {
                out += "{" + std::to_string(entry->Int()) + "}";
            } else if (entry->Name().Equals("text")) {
                out += std::string(entry->GetBinary("value").View());
            } else if (entry->Name().Equals("qr_code")) {
                out += "{qr " + std::to_string(entry->GetInt("level", -1)) + "," +
                       std::to_string(entry->GetInt("scale", -1)) + "}";
            }
        }
    }
    return out;
}

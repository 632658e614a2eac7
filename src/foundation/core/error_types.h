#pragma once
// Error types of QueueError and ErrorBox. The number picks the box's title and is written into the
// audit line, so the values are fixed.
enum class ErrorType : int {
    Access = 7,
    File = 63,
    Stream = 65,
    Network = 73,
    Share = 122,
    Internal = 124,
    Table = 128,
    Database = 150,
    Printer = 183,
    Syntax = 343,
    Devices = 2081,
};

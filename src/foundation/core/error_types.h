#pragma once
// Error types of QueueError and ErrorBox. The number picks the box's title and help page and is
// written into the audit line, so the values are fixed.
enum class ErrorType : int {
    Jvm = 1,
    Access = 7,
    IllegalVersion = 37,
    File = 63,
    Stream = 65,
    Network = 73,
    UnknownMessage = 77,
    Share = 122,
    Internal = 124,
    Table = 128,
    Database = 150,
    Antenna = 163,
    Picture = 175,
    Parsing = 178,
    Printer = 183,
    Hardware = 191,
    InvalidEmployee = 290,
    Syntax = 343,
    Printing = 948,
    InvalidVersion = 987,
    Account = 1025,
    InvalidRequest = 1449,
    Devices = 2081,
    Reservations = 2693,
};

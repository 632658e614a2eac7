#pragma once
// The data exchange's seams, filled by the modules above the data layer.

// The document archive receives the documents of document-archive files that arrive in the
// import folder. Needs no screen; connected before the first import.
void ConnectDocumentArchiveImport();
// The backup, restore and reminder windows and the rebuild's progress window. Connected once the
// screen is up.
void ConnectExchangeWindows();

#pragma once
// The "Document Configuration" dialog: edits the column layouts of requests and bills in orvttcdc.
// The table is edited as a whole and committed on OK; Cancel drops every change.

void EditDocumentConfiguration();

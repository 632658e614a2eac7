#pragma once
// Connects the credit notes and the corrections of closed documents to the screens that reach them:
// the sale's refund path chooses its purchase document, and the registers credit a document and
// show its process detail.
void ConnectCreditNotes();

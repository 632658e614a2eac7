#pragma once
// The check of a stored document against the signature chain of its day.
class DayDocuments;

// True when the document of that process in the open day is valid, or without
// kChainWithLinesDigest. It is invalid when its signature record or header is missing, when its
// lines no longer give its digest, or when its signature does not verify chained to the previous
// document of its series in the set. The first document of a series in the set has nothing to
// chain to: only its digest is compared.
[[nodiscard]] bool CheckDocumentSignature(int process, const DayDocuments& set);

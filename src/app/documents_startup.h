#pragma once
// The documents' step of the start-up.

// Master, in a country that signs its documents: makes the site's signing key pair on the first
// start, while no signed document exists. Once documents are signed the key is never replaced here,
// so that their chain stays verifiable.
void PrepareDocumentSigning();

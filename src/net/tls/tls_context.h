#pragma once
// The two TLS contexts of the process, made at their first use and kept until the program ends:
// the client one trusts the certificates of "files\ssl\client\ca\", the server one those of
// "files\ssl\server\ca\". Both allow partial writes from a moving buffer and take a peer's close
// without close_notify as the end of the stream, since close-delimited bodies end that way.
struct ssl_ctx_st;
struct x509_store_ctx_st;

ssl_ctx_st* ClientTlsContext();
ssl_ctx_st* ServerTlsContext();

// Verification of a client certificate on the server: a chain the library accepts must also end in
// a certificate whose serial number is one of the certificate files of "files\ssl\server\".
int VerifyClientCertificate(int preverified, x509_store_ctx_st* store);

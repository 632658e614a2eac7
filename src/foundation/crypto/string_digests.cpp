// The digest methods of String; they live here so that text does not depend on crypto.
#include "foundation/crypto/hash.h"
#include "foundation/text/string.h"

String String::Md5Hex() const { return Md5HexOfBuffer(View()); }

String String::Sha1() const { return DigestToString(Sha1Of(View())); }

#pragma once
// Filters that prepare XML from outside the program (web-service replies, documents of cash
// machines and payment devices) for the tree reader, which ignores attributes and keeps text only
// where an element holds nothing else. Both work on the text byte by byte and return a new String.
#include "foundation/text/string.h"

// Wraps every element's content in a "__VALUE__" child and moves its attributes into an
// "__ATTRIBUTE__" child: <a x='1'>t</a> becomes
// <a><__ATTRIBUTE__><x>1</x></__ATTRIBUTE__><__VALUE__>t</__VALUE__></a>. Attribute values keep
// their entities; declarations and comments pass unchanged.
String NormalizeXmlText(const String& text);
// Removes namespace prefixes from tag names (<soap:Body> becomes <Body>, </soap:Body> </Body>);
// text, attributes, comments and CDATA sections are left as they are.
String StripXmlNamespaces(const String& text);

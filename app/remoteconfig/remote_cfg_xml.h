#pragma once
// The parser kit shared by the store's answer parsers: the answer read as Latin-1 into a
// DOM without namespaces, the case-sensitive root test, attribute reads with an empty
// default, and the number conversions the sections use. Reentrant.

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include <string>

namespace RemoteCfgXml {

// Deepest element nesting an answer may have; device answers stay far below it, and a
// deeper text could exhaust the stack of the DOM parser.
constexpr int kMaxDepth = 32;
// Entries a store list keeps at most, whatever an answer holds.
constexpr int kMaxListEntries = 256;

// Reads an answer into doc. False, with doc untouched, for a null text, a text nested
// deeper than kMaxDepth or one with a document type declaration (entity definitions
// could expand without bound); parsers give these the result of a text that is not XML.
// A text that is not well-formed XML (a cut answer included) loads as an empty document,
// which fails the root test: nothing of it is applied.
bool load(const char *text, QDomDocument *doc);
// depth of the deepest element, counted over the raw text (comments, CDATA, processing
// instructions and quoted values skipped); -1 for a document type declaration
int nestingDepth(const char *text);

bool hasRoot(const QDomDocument &doc, const char *name);

// attribute with an empty default, as UTF-8 of the answer's characters
std::string text(const QDomElement &element, const char *name);
QString qtext(const QDomElement &element, const char *name);
// QString::toInt of the attribute: 0 when it is not a decimal number that fits 32 bits
int toInt(const QDomElement &element, const char *name);
// C atoi: leading blanks, a sign and the digits up to the first other character; a
// value beyond 32 bits saturates at INT_MIN or INT_MAX instead of overflowing
int atoiSaturating(const char *text);
int atoiSaturating(const std::string &text);
int atoiSaturating(const QString &text);

// appends unless the list is full; false when the entry was dropped
bool appendCapped(QStringList &list, const QString &entry);

} // namespace RemoteCfgXml

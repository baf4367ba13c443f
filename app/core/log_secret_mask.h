#pragma once
// Log lines never carry a password, token or key: the value of a secret field is
// replaced by "***" and the field name kept. Recognised forms, for any field whose
// name holds "password", "passwd", "pwd", "token" or "secret", ends in "key" or is
// "tok" or "client_id" (the speech service's query)
// (case-insensitive): name=value, name: value, "name":"value", name="value" (XML
// attributes, query strings) and <name>value</name>.

#include <string>

// Writes the masked form of the NUL-terminated line into out (replacing its content).
// Returns true when something was masked.
bool maskLogSecrets(const char *line, std::string &out);

#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace morvalen::test {

// The whole file, to show that an operation left it byte for byte as it was.
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the sqlite3 command-line shell prints for ".schema" of the file.
inline std::string sqlite3_schema(const std::string& path) {
  const std::string command = "sqlite3 '" + path + "' .schema";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
  }
  return output;
}

// The names of the tables and indexes of a ".schema" listing, in listing order.
inline std::vector<std::string> schema_names(const std::string& schema, const std::string& kind) {
  std::vector<std::string> names;
  const std::string marker = kind == "TABLE" ? "CREATE TABLE " : "INDEX ";
  for (std::size_t at = schema.find(marker); at != std::string::npos; at = schema.find(marker, at + 1)) {
    std::size_t start = at + marker.size();
    if (schema.compare(start, 14, "IF NOT EXISTS ") == 0) start += 14;
    const bool quoted = schema[start] == '"';
    if (quoted) ++start;
    const std::size_t end = schema.find_first_of(quoted ? "\"" : " (", start);
    names.push_back(schema.substr(start, end - start));
  }
  return names;
}

}  // namespace morvalen::test

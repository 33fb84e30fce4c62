#pragma once
// Writes small PDF files object by object, for tests of the PDF reader:
// objects are numbered in the order they are added (or reserved), streams
// get their /Length, and Bytes() adds the cross-reference table of the
// objects' offsets and the trailer. Document() makes a file of pages from
// their content streams.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace pdf {

class Writer {
public:
  // An object of the given body ("<< /Type /Font ... >>"); its number.
  int Add(const std::string &body) {
    bodies_.push_back(body);
    return int(bodies_.size());
  }
  // A stream object: its dictionary's entries without the brackets, and
  // its data as stored.
  int AddStream(const std::string &entries, const std::string &data) {
    return Add(Stream(entries, data));
  }
  // A number for an object given later with Set, for objects that refer to
  // each other.
  int Reserve() { return Add(""); }
  void Set(int number, const std::string &body) { bodies_.at(size_t(number - 1)) = body; }

  // The file, its trailer's /Root the given object.
  std::string Bytes(int root) const {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies_.size(); ++i) {
      if (bodies_[i].empty())
        throw std::logic_error("a reserved PDF object was never set");
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t at : offsets) {
      char entry[24];
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
      out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root " + Ref(root) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

  static std::string Ref(int number) { return std::to_string(number) + " 0 R"; }
  static std::string Stream(const std::string &entries, const std::string &data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  }

private:
  std::vector<std::string> bodies_;
};

struct Page {
  std::string content;             // the content stream, uncompressed
  std::string resources = "<< >>"; // may refer to objects already in the writer
  std::string mediaBox = "0 0 595 842";
  int rotate = 0;
};

// A file of the pages, after the objects the writer already holds.
inline std::string Document(Writer &writer, const std::vector<Page> &pages) {
  const int tree = writer.Reserve();
  std::string kids;
  for (const Page &page : pages) {
    const int content = writer.AddStream("", page.content);
    kids += Writer::Ref(writer.Add("<< /Type /Page /Parent " + Writer::Ref(tree) + " /MediaBox [" +
                                   page.mediaBox + "] /Rotate " + std::to_string(page.rotate) +
                                   " /Resources " + page.resources + " /Contents " +
                                   Writer::Ref(content) + " >>")) +
            " ";
  }
  writer.Set(tree,
             "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  return writer.Bytes(writer.Add("<< /Type /Catalog /Pages " + Writer::Ref(tree) + " >>"));
}

inline std::string Document(const std::vector<Page> &pages) {
  Writer writer;
  return Document(writer, pages);
}

} // namespace pdf

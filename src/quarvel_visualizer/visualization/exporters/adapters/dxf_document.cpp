/*
 * Turns layers and lines held in memory into one ASCII DXF drawing. DxfModelSpace stores what it
 * is given as runs, one for each non-empty add, and DxfDocument keeps the layer table; nothing
 * reaches a file until saveas. That method works out the handle ranges first, because the header
 * states the next free handle ahead of the objects, and then writes the sections in order. Small
 * sections go through DxfText, which buffers group-code pairs, while write_lines fills the same
 * file through a FileBlock, so each buffer has to be emptied before the other takes over. The
 * fixed handles tie tables, blocks, layouts and dictionaries together across sections.
 */
#include "quarvel_visualizer/visualization/exporters/adapters/dxf_document.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/file_writer.hpp"
#include "quarvel_visualizer/support/unicode.hpp"
#include "quarvel_visualizer/visualization/exporters/export_format.hpp"

namespace quarvel_visualizer::visualization {

namespace {

// Tested by add_layer alone; a name given straight to DxfModelSpace does not pass this check.
constexpr std::string_view kInvalidLayerCharacters = "<>/\\\":;?*|=`";

// Handles of the drawing's fixed objects; layers and LINEs are numbered from kFirstFreeHandle.
enum Handle : std::uint32_t {
  // Counting starts at 1 because 0 is written as the owner of objects that have none. The names
  // below take consecutive values, so kVportTable is 7 and kFirstFreeHandle is 30, written as 1E.
  kBlockRecordTable = 0x1,
  kLayerTable,
  kStyleTable,
  kLinetypeTable,
  kViewTable,
  kUcsTable,
  kVportTable,
  kAppidTable,
  kDimstyleTable,
  kActiveVport,
  kLinetypeByBlock,
  kLinetypeByLayer,
  kLinetypeContinuous,
  kStyleStandard,
  kAppidAcad,
  kDimstyleStandard,
  kModelSpaceRecord,
  kModelSpaceBlock,
  kModelSpaceEnd,
  kPaperSpaceRecord,
  kPaperSpaceBlock,
  kPaperSpaceEnd,
  kRootDictionary,
  kGroupDictionary,
  kLayoutDictionary,
  kPlotStyleDictionary,
  kNormalPlotStyle,
  kModelLayout,
  kPaperLayout,
  // Has to stay last: layers and LINEs are numbered upwards from here, so a fixed object added
  // below it would share its handle with one of them.
  kFirstFreeHandle,
};

// Upper-case hexadecimal digits of a handle.
char* write_hex(char* out, std::uint32_t value) {
  // Eight digits hold any 32-bit value. They are filled from the back, since the lowest four bits
  // come off first: 30 yields E, then 1, and reads 1E.
  char digits[8];
  char* start = digits + 8;
  // Runs at least once, so that zero gives the digit 0 and not an empty text.
  do {
    *--start = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  // The result is the end of the copied digits, with no terminator; the caller provides room for
  // up to eight characters.
  return std::copy(start, digits + 8, out);
}

// The group-code pairs of a DXF file, each on its two lines, the code right-aligned in three
// columns as AutoCAD writes it.
class DxfText {
 public:
  // The room beyond kChunk takes the pairs that carry the text past the limit before the next
  // flush, so that ordinary pairs do not make the string reallocate.
  explicit DxfText(support::ReplacingFile& file) : file_(file) { text_.reserve(kChunk + 4096); }

  // The value goes out as given, without escaping. It must not hold a line break, which would
  // split the pair and shift every code after it.
  DxfText& code(int group, std::string_view value) {
    put_code(group);
    text_ += value;
    text_ += '\n';
    flush_if_full();
    return *this;
  }
  // Leaves out the test for a full buffer: the pair is short, and the next code() or real() call
  // makes the test.
  DxfText& integer(int group, std::int64_t value) {
    put_code(group);
    char buffer[24];
    // A 64-bit integer takes at most 20 characters with its sign, so the conversion cannot run out
    // of room and its error code is not looked at.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
    text_ += '\n';
    return *this;
  }
  DxfText& real(int group, double value) {
    put_code(group);
    support::append_repr_double(text_, value);
    text_ += '\n';
    flush_if_full();
    return *this;
  }
  DxfText& handle(int group, std::uint32_t value) {
    put_code(group);
    hex(value);
    text_ += '\n';
    return *this;
  }
  DxfText& hex(std::uint32_t value) {
    char digits[8];
    text_.append(digits, static_cast<std::size_t>(write_hex(digits, value) - digits));
    return *this;
  }
  // DXF spreads a point over codes ten apart: group 10 puts x under 10, y under 20 and z under 30.
  DxfText& point(int group, double x, double y, double z) {
    real(group, x);
    real(group + 10, y);
    return real(group + 20, z);
  }
  DxfText& point2(int group, double x, double y) {
    real(group, x);
    return real(group + 10, y);
  }
  // Empties the buffer into the file and can be called in mid-drawing as well as at the end. It
  // does not commit the file.
  void finish() {
    file_.write(text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  void put_code(int group) {
    char buffer[8];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, group);
    const auto digits = static_cast<std::size_t>(result.ptr - buffer);
    // Code 0 gets two spaces and 62 gets one, while 330 already fills the three columns.
    if (digits < 3) text_.append(3 - digits, ' ');
    text_.append(buffer, result.ptr);
    text_ += '\n';
  }
  // Called only after a pair's closing line break, so a flush does not cut a pair in two.
  void flush_if_full() {
    if (text_.size() >= kChunk) finish();
  }

  // Not owned: the file must outlive this object, which is why saveas declares it first.
  support::ReplacingFile& file_;
  std::string text_;
};

// Opens the table and leaves it open; the caller writes the records and then ENDTAB. The count
// goes out before the records and is not checked, so it has to be changed together with them.
void begin_table(DxfText& out, std::string_view name, std::uint32_t handle, std::int64_t count) {
  out.code(0, "TABLE").code(2, name).handle(5, handle).handle(330, 0).code(100, "AcDbSymbolTable");
  out.integer(70, count);
}

// The opening pairs shared by table records, where owner is the handle of the table itself. The
// record's own values follow from the caller, under the subclass marker written last.
void begin_record(DxfText& out, std::string_view type, std::uint32_t handle, std::uint32_t owner,
                  std::string_view subclass) {
  out.code(0, type)
      .handle(5, handle)
      .handle(330, owner)
      .code(100, "AcDbSymbolTableRecord")
      .code(100, subclass);
}

void write_header(DxfText& out, std::uint32_t handle_seed) {
  out.code(0, "SECTION").code(2, "HEADER");
  // From AC1021 on, the text of a DXF file is UTF-8, so layer names with letters beyond ASCII can
  // go out as they are, whatever code page is named next.
  out.code(9, "$ACADVER").code(1, "AC1024");
  out.code(9, "$DWGCODEPAGE").code(3, "ANSI_1252");
  out.code(9, "$INSBASE").point(10, 0.0, 0.0, 0.0);
  // The minimum lies above the maximum, which marks the extents as empty; they are not measured
  // from the stored vertices.
  out.code(9, "$EXTMIN").point(10, 1e20, 1e20, 1e20);
  out.code(9, "$EXTMAX").point(10, -1e20, -1e20, -1e20);
  out.code(9, "$LIMMIN").point2(10, 0.0, 0.0);
  out.code(9, "$LIMMAX").point2(10, 420.0, 297.0);
  out.code(9, "$CLAYER").code(8, "0");
  // The seed lies one above the last LINE's handle, so that a program adding objects to the
  // drawing does not reuse a handle.
  out.code(9, "$HANDSEED").handle(5, handle_seed);
  out.code(9, "$MEASUREMENT").integer(70, 1);
  out.code(9, "$INSUNITS").integer(70, 6);  // metres
  out.code(0, "ENDSEC");
}

// Declares the object types that write_objects uses for the plot style dictionary, its placeholder
// and the layouts. The names in the first column have to match the ones written there.
void write_classes(DxfText& out) {
  out.code(0, "SECTION").code(2, "CLASSES");
  const std::string_view classes[][2] = {{"ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault"},
                                         {"ACDBPLACEHOLDER", "AcDbPlaceHolder"},
                                         {"LAYOUT", "AcDbLayout"}};
  for (const auto& [dxf_name, class_name] : classes) {
    out.code(0, "CLASS").code(1, dxf_name).code(2, class_name).code(3, "ObjectDBX Classes");
    out.integer(90, 0).integer(91, 0).integer(280, 0).integer(281, 0);
  }
  out.code(0, "ENDSEC");
}

// One active viewport with fixed values; the view is not fitted to the lines of the drawing.
void write_vport_table(DxfText& out) {
  begin_table(out, "VPORT", kVportTable, 1);
  begin_record(out, "VPORT", kActiveVport, kVportTable, "AcDbViewportTableRecord");
  out.code(2, "*Active").integer(70, 0);
  out.point2(10, 0.0, 0.0).point2(11, 1.0, 1.0).point2(12, 0.0, 0.0).point2(13, 0.0, 0.0);
  out.point2(14, 0.5, 0.5).point2(15, 0.5, 0.5).point(16, 0.0, 0.0, 1.0).point(17, 0.0, 0.0, 0.0);
  out.real(40, 1000.0).real(41, 1.34).real(42, 50.0).real(43, 0.0).real(44, 0.0).real(50, 0.0).real(51, 0.0);
  out.integer(71, 0).integer(72, 1000).integer(73, 1).integer(74, 3).integer(75, 0).integer(76, 0);
  out.integer(77, 0).integer(78, 0).integer(281, 0).integer(65, 0).real(146, 0.0);
  out.code(0, "ENDTAB");
}

void write_linetype_table(DxfText& out) {
  begin_table(out, "LTYPE", kLinetypeTable, 3);
  // write_layer names "Continuous" for each layer, so that entry has to stay. The count passed to
  // begin_table is fixed at 3 and must follow a change to this list.
  const std::pair<std::string_view, std::uint32_t> linetypes[] = {
      {"ByBlock", kLinetypeByBlock}, {"ByLayer", kLinetypeByLayer}, {"Continuous", kLinetypeContinuous}};
  for (const auto& [name, handle] : linetypes) {
    begin_record(out, "LTYPE", handle, kLinetypeTable, "AcDbLinetypeTableRecord");
    out.code(2, name).integer(70, 0).code(3, name == "Continuous" ? "Solid line" : "").integer(72, 65);
    out.integer(73, 0).real(40, 0.0);
  }
  out.code(0, "ENDTAB");
}

void write_layer(DxfText& out, const DxfLayer& layer, std::uint32_t handle) {
  begin_record(out, "LAYER", handle, kLayerTable, "AcDbLayerTableRecord");
  out.code(2, layer.name()).integer(70, 0).integer(62, layer.color());
  // Tests whether a value is present, not whether it is non-zero: black is 0 and is still written.
  // An orange of 0xFF8000 goes out in decimal as 16744448.
  if (layer.true_color()) out.integer(420, *layer.true_color());
  out.code(6, "Continuous");
  // The exact comparison is enough for layers made by the document: the constructor adds this
  // spelling, and add_layer refuses the same name in another case.
  if (layer.name() == "Defpoints") out.integer(290, 0);  // never plotted
  // Group 390 refers to the placeholder object that write_objects emits later under the same
  // handle.
  out.integer(370, -3).handle(390, kNormalPlotStyle);
}

void write_other_tables(DxfText& out) {
  begin_table(out, "STYLE", kStyleTable, 1);
  begin_record(out, "STYLE", kStyleStandard, kStyleTable, "AcDbTextStyleTableRecord");
  out.code(2, "Standard").integer(70, 0).real(40, 0.0).real(41, 1.0).real(50, 0.0).integer(71, 0);
  out.real(42, 2.5).code(3, "txt").code(4, "");
  out.code(0, "ENDTAB");

  // Tables without records are still opened and closed, with a count of 0.
  begin_table(out, "VIEW", kViewTable, 0);
  out.code(0, "ENDTAB");
  begin_table(out, "UCS", kUcsTable, 0);
  out.code(0, "ENDTAB");

  begin_table(out, "APPID", kAppidTable, 1);
  begin_record(out, "APPID", kAppidAcad, kAppidTable, "AcDbRegAppTableRecord");
  out.code(2, "ACAD").integer(70, 0);
  out.code(0, "ENDTAB");

  // Written out by hand because this table has a second subclass marker after its count, and its
  // record carries the handle under 105 instead of 5; begin_table and begin_record produce
  // neither.
  out.code(0, "TABLE").code(2, "DIMSTYLE").handle(5, kDimstyleTable).handle(330, 0);
  out.code(100, "AcDbSymbolTable").integer(70, 1).code(100, "AcDbDimStyleTable");
  out.code(0, "DIMSTYLE").handle(105, kDimstyleStandard).handle(330, kDimstyleTable);
  out.code(100, "AcDbSymbolTableRecord").code(100, "AcDbDimStyleTableRecord");
  out.code(2, "Standard").integer(70, 0);
  out.code(0, "ENDTAB");

  begin_table(out, "BLOCK_RECORD", kBlockRecordTable, 2);
  begin_record(out, "BLOCK_RECORD", kModelSpaceRecord, kBlockRecordTable, "AcDbBlockTableRecord");
  // Group 340 points from the space to its layout, and write_layout points back with its last
  // pair. Both sides must name the same two objects.
  out.code(2, "*Model_Space").handle(340, kModelLayout).integer(70, 0).integer(280, 1).integer(281, 0);
  begin_record(out, "BLOCK_RECORD", kPaperSpaceRecord, kBlockRecordTable, "AcDbBlockTableRecord");
  out.code(2, "*Paper_Space").handle(340, kPaperLayout).integer(70, 0).integer(280, 1).integer(281, 0);
  out.code(0, "ENDTAB");
}

// Writes a block with nothing between its start and end. The model space LINEs go into the
// ENTITIES section instead and name the model space record as their owner. The name must equal
// that of the block record passed in.
void write_block(DxfText& out, std::string_view name, std::uint32_t record, std::uint32_t begin,
                 std::uint32_t end) {
  out.code(0, "BLOCK").handle(5, begin).handle(330, record).code(100, "AcDbEntity").code(8, "0");
  out.code(100, "AcDbBlockBegin")
      .code(2, name)
      .integer(70, 0)
      .point(10, 0.0, 0.0, 0.0)
      .code(3, name)
      .code(1, "");
  out.code(0, "ENDBLK").handle(5, end).handle(330, record).code(100, "AcDbEntity").code(8, "0");
  out.code(100, "AcDbBlockEnd");
}

// The same group code can occur under both subclass markers, as 70 and 76 do, and belongs to the
// marker before it. Moving a pair across a marker therefore changes what it sets.
void write_layout(DxfText& out, std::uint32_t handle, std::string_view name, int tab_order,
                  std::uint32_t record) {
  out.code(0, "LAYOUT").handle(5, handle).handle(330, kLayoutDictionary);
  out.code(100, "AcDbPlotSettings").code(1, "").code(2, "none_device").code(4, "").code(6, "");
  out.real(40, 0.0).real(41, 0.0).real(42, 0.0).real(43, 0.0).real(44, 0.0).real(45, 0.0);
  out.real(46, 0.0).real(47, 0.0).real(48, 0.0).real(49, 0.0).real(140, 0.0).real(141, 0.0);
  // The exact name "Model" selects 1024 for group 70; another name gets 0.
  out.real(142, 1.0).real(143, 1.0).integer(70, name == "Model" ? 1024 : 0).integer(72, 1).integer(73, 0);
  out.integer(74, 5).code(7, "").integer(75, 16).integer(76, 0).integer(77, 2).integer(78, 300);
  out.real(147, 1.0).real(148, 0.0).real(149, 0.0);
  out.code(100, "AcDbLayout").code(1, name).integer(70, 1).integer(71, tab_order);
  out.point2(10, 0.0, 0.0).point2(11, 420.0, 297.0).point(12, 0.0, 0.0, 0.0);
  out.point(14, 1e20, 1e20, 1e20).point(15, -1e20, -1e20, -1e20).real(146, 0.0);
  out.point(13, 0.0, 0.0, 0.0).point(16, 1.0, 0.0, 0.0).point(17, 0.0, 1.0, 0.0).integer(76, 1);
  out.handle(330, record);
}

void write_objects(DxfText& out) {
  out.code(0, "SECTION").code(2, "OBJECTS");
  out.code(0, "DICTIONARY")
      .handle(5, kRootDictionary)
      .handle(330, 0)
      .code(100, "AcDbDictionary")
      .integer(281, 1);
  // Each entry is a name under 3 followed by a handle under 350, and the object it names gives the
  // dictionary as owner under 330. A new entry needs both directions.
  out.code(3, "ACAD_GROUP").handle(350, kGroupDictionary);
  out.code(3, "ACAD_LAYOUT").handle(350, kLayoutDictionary);
  out.code(3, "ACAD_PLOTSTYLENAME").handle(350, kPlotStyleDictionary);

  out.code(0, "DICTIONARY").handle(5, kGroupDictionary).handle(330, kRootDictionary);
  out.code(100, "AcDbDictionary").integer(281, 1);
  out.code(0, "DICTIONARY").handle(5, kLayoutDictionary).handle(330, kRootDictionary);
  out.code(100, "AcDbDictionary").integer(281, 1);
  out.code(3, "Model").handle(350, kModelLayout).code(3, "Layout1").handle(350, kPaperLayout);
  out.code(0, "ACDBDICTIONARYWDFLT").handle(5, kPlotStyleDictionary).handle(330, kRootDictionary);
  out.code(100, "AcDbDictionary").integer(281, 1).code(3, "Normal").handle(350, kNormalPlotStyle);
  // The default entry is the same placeholder that "Normal" refers to, so both lead to one object.
  out.code(100, "AcDbDictionaryWithDefault").handle(340, kNormalPlotStyle);
  out.code(0, "ACDBPLACEHOLDER").handle(5, kNormalPlotStyle).handle(330, kPlotStyleDictionary);

  // Names, handles and block records have to agree with the layout dictionary above and with the
  // BLOCK_RECORD table.
  write_layout(out, kModelLayout, "Model", 0, kModelSpaceRecord);
  write_layout(out, kPaperLayout, "Layout1", 1, kPaperSpaceRecord);
  out.code(0, "ENDSEC");
}

}  // namespace

// A refused number leaves the old colour in place. 0 and 256, which DXF uses for ByBlock and
// ByLayer, are refused as well.
void DxfLayer::set_color(int color) {
  if (color < 1 || color > 255)
    throw std::invalid_argument("Layer colour number out of range: " + std::to_string(color));
  color_ = color;
}

void DxfLayer::set_true_color(std::int32_t rgb) {
  if (rgb < 0 || rgb > 0xFFFFFF)
    throw std::invalid_argument("Layer true colour out of range: " + std::to_string(rgb));
  true_color_ = rgb;
}

std::uint32_t DxfModelSpace::layer_number(std::string_view layer) {
  // Successive adds often name the same layer; comparing with the last run first spares them a
  // temporary string and a hash lookup.
  if (!runs_.empty() && layer_names_[runs_.back().layer] == layer) return runs_.back().layer;
  // The number offered is the current size of the name list, so a name's number is also its
  // position there: with two names known, a third gets 2. Names are told apart by their exact
  // bytes, so "Wall" and "WALL" get separate numbers.
  auto [it, inserted] =
      layer_numbers_.try_emplace(std::string(layer), static_cast<std::uint32_t>(layer_names_.size()));
  if (inserted) layer_names_.emplace_back(layer);
  return it->second;
}

// Stored as a mesh of two points and one edge. Each call starts a run of its own, so many lines of
// one layer are cheaper in a single add_lines call.
void DxfModelSpace::add_line(const Vertex& start, const Vertex& end, std::string_view layer) {
  const Vertex points[] = {start, end};
  const Edge edge[] = {{0, 1}};
  add_lines(points, edge, layer);
}

void DxfModelSpace::add_lines(std::span<const Vertex> vertices, std::span<const Edge> edges,
                              std::string_view layer) {
  for (const Edge& edge : edges) {
    for (const std::size_t index : edge) {
      if (index >= vertices.size())
        throw std::out_of_range("Edge index " + std::to_string(index) + " of a mesh with " +
                                std::to_string(vertices.size()) + " vertices");
    }
  }
  // An add without edges leaves no trace: no run, no layer name and none of its vertices.
  if (edges.empty()) return;
  // The run records where its data begins, so it is pushed before the two containers grow. With 8
  // vertices and 12 edges stored, the new run starts at vertex 8 and edge 12. Its end is not
  // stored, but follows from the next run.
  runs_.push_back({layer_number(layer), vertices_.size(), edges_.size()});
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
  // The numbers stay relative to the run's own vertices, so they are copied without adding
  // first_vertex.
  for (const auto& [from, to] : edges)
    edges_.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to)});
}

// Both containers are filled together here and in add_layer; has_layer looks only at the folded
// names, so a layer missing there could be added twice.
DxfDocument::DxfDocument() {
  for (const char* name : {"0", "Defpoints"}) {
    layers_.emplace_back(name);
    folded_layer_names_.insert(support::case_folded(name));
  }
}

bool DxfDocument::has_layer(std::string_view name) const {
  // Readers match layer names ignoring the case of every letter, not only of the ASCII ones.
  return folded_layer_names_.contains(support::case_folded(name));
}

// The reference points into a vector, so the next add_layer may move the layers and invalidate it.
// Set the colours before adding another layer.
DxfLayer& DxfDocument::add_layer(std::string_view name) {
  const bool invalid = name.empty() ||
                       name.find_first_of(kInvalidLayerCharacters) != std::string_view::npos ||
                       std::any_of(name.begin(), name.end(), support::is_control_byte);
  if (invalid) throw std::invalid_argument("Invalid layer name: '" + std::string(name) + "'");
  if (has_layer(name)) throw std::invalid_argument("Layer '" + std::string(name) + "' already exists");
  folded_layer_names_.insert(support::case_folded(name));
  return layers_.emplace_back(std::string(name));
}

// Writes the LINEs run by run with consecutive handles, copying ready-made pieces instead of
// formatting each pair. Whatever the caller has buffered for this file must be written before the
// call.
void DxfDocument::write_lines(support::ReplacingFile& file, std::uint32_t first_handle) const {
  const DxfModelSpace& space = modelspace_;
  // The fixed pairs of a LINE after its handle, up to its first coordinate, per layer.
  std::vector<std::string> layer_pieces;
  layer_pieces.reserve(space.layer_names_.size());
  for (const std::string& name : space.layer_names_) {
    // Begins with the line break that ends the handle and closes with group code 10, so the handle
    // goes directly before it and the first x directly after it.
    std::string piece = "\n330\n";
    char digits[16];
    piece.append(digits, static_cast<std::size_t>(write_hex(digits, kModelSpaceRecord) - digits));
    piece += "\n100\nAcDbEntity\n  8\n" + name + "\n100\nAcDbLine\n 10\n";
    layer_pieces.push_back(std::move(piece));
  }
  constexpr std::string_view kLineStart = "  0\nLINE\n  5\n";
  // Six coordinates of the greatest length, with five separators of 5 bytes and the closing line
  // break, 26 bytes in all, inside the 40.
  constexpr std::size_t kCoordinatesRoom = 40 + 6 * support::kMaxReprDoubleLength;
  FileBlock block(file);
  const auto put = [](char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); };

  // The text of each coordinate of a run's vertices, made once: a vertex serves about three LINEs.
  std::vector<char> coordinates;
  std::vector<std::uint32_t> ends;  // end of each coordinate's text in `coordinates`
  std::uint32_t handle = first_handle;
  for (std::size_t r = 0; r < space.runs_.size(); ++r) {
    const DxfModelSpace::Run& run = space.runs_[r];
    const bool last = r + 1 == space.runs_.size();
    // A run ends where the next one begins, and the last run at the end of the container.
    const std::size_t vertex_end = last ? space.vertices_.size() : space.runs_[r + 1].first_vertex;
    const std::size_t edge_end = last ? space.edges_.size() : space.runs_[r + 1].first_edge;
    const std::size_t vertex_count = vertex_end - run.first_vertex;
    // Sized for the longest possible texts; they are packed without gaps, so usually only the
    // front part is filled. Both buffers serve one run after another.
    coordinates.resize(3 * vertex_count * support::kMaxReprDoubleLength);
    // One entry more than there are coordinates: with the leading 0, coordinate k lies between
    // ends[k] and ends[k + 1], and the first needs no special case. The y of vertex 2 has k = 7
    // and lies between ends[7] and ends[8].
    ends.resize(3 * vertex_count + 1);
    ends[0] = 0;
    char* text = coordinates.data();
    for (std::size_t v = 0; v < vertex_count; ++v) {
      const Vertex& vertex = space.vertices_[run.first_vertex + v];
      for (std::size_t axis = 0; axis < 3; ++axis) {
        text = support::write_repr_double(text, vertex[axis]);
        ends[3 * v + axis + 1] = static_cast<std::uint32_t>(text - coordinates.data());
      }
    }
    // The view points into the shared buffer and holds only until the next run overwrites it.
    const auto coordinate = [&](std::uint32_t vertex, std::size_t axis) {
      const std::size_t k = 3 * vertex + axis;
      return std::string_view(coordinates.data() + ends[k], ends[k + 1] - ends[k]);
    };
    const std::string& layer_piece = layer_pieces[run.layer];
    // Here e counts through the edges of all runs, while the two vertex numbers it yields count
    // within this run.
    for (std::size_t e = run.first_edge; e < edge_end; ++e) {
      const auto [from, to] = space.edges_[e];
      char* out = put(block.room(kLineStart.size() + 8), kLineStart);
      // One handle per edge, in stored order. This uses up exactly the line_count() handles that
      // saveas set aside below the seed.
      block.made(write_hex(out, handle++));
      block.put(layer_piece);
      out = put(block.room(kCoordinatesRoom), coordinate(from, 0));
      out = put(out, "\n 20\n");
      out = put(out, coordinate(from, 1));
      out = put(out, "\n 30\n");
      out = put(out, coordinate(from, 2));
      out = put(out, "\n 11\n");
      out = put(out, coordinate(to, 0));
      out = put(out, "\n 21\n");
      out = put(out, coordinate(to, 1));
      out = put(out, "\n 31\n");
      out = put(out, coordinate(to, 2));
      *out++ = '\n';
      block.made(out);
    }
  }
  // The rest has to reach the file now, since saveas goes on writing to it through DxfText.
  block.flush();
}

void DxfDocument::saveas(const std::filesystem::path& path) const {
  const auto layer_handles_end = static_cast<std::uint32_t>(kFirstFreeHandle + layers_.size());
  const auto handle_seed = static_cast<std::uint32_t>(layer_handles_end + modelspace_.line_count());
  support::ReplacingFile file(path);
  DxfText out(file);
  write_header(out, handle_seed);
  write_classes(out);

  out.code(0, "SECTION").code(2, "TABLES");
  write_vport_table(out);
  write_linetype_table(out);
  begin_table(out, "LAYER", kLayerTable, static_cast<std::int64_t>(layers_.size()));
  for (std::size_t i = 0; i < layers_.size(); ++i)
    write_layer(out, layers_[i], static_cast<std::uint32_t>(kFirstFreeHandle + i));
  out.code(0, "ENDTAB");
  write_other_tables(out);
  out.code(0, "ENDSEC");

  out.code(0, "SECTION").code(2, "BLOCKS");
  write_block(out, "*Model_Space", kModelSpaceRecord, kModelSpaceBlock, kModelSpaceEnd);
  write_block(out, "*Paper_Space", kPaperSpaceRecord, kPaperSpaceBlock, kPaperSpaceEnd);
  out.code(0, "ENDSEC");

  out.code(0, "SECTION").code(2, "ENTITIES");
  // The opening of the section is still in DxfText's buffer; without this call it would land after
  // the LINEs.
  out.finish();
  write_lines(file, layer_handles_end);
  out.code(0, "ENDSEC");

  write_objects(out);
  out.code(0, "EOF");
  // DxfText does not write on destruction, so its last text must be flushed before the commit. An
  // exception on the way here skips the commit.
  out.finish();
  file.commit();
}

}  // namespace quarvel_visualizer::visualization

// The definition file: what the writer produces reads back to the same tree, and the reader
// takes element names in any case, ignores what is out of place and gives no tree for a file
// expat rejects.

#include "converter/data/DbStructureReader.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qdx::convdata;

namespace {

// Writes to the same scratch LBDB.XML on every call, truncating it, so each read sees only the
// bytes just given.
QString writeFile(const QByteArray& bytes) {
    const QString path = QString::fromStdString((qdx::test::scratchDir() / "LBDB.XML").string());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Passes the bytes through a file, because ReadDbStructure takes a path; the error out-parameter
// is optional.
std::unique_ptr<TXSessionInfo> read(const QByteArray& bytes, QString* error = nullptr) {
    return ReadDbStructure(writeFile(bytes), error);
}

// The tree as one line per node, for comparing.
QStringList outline(const TXSessionInfo& root) {
    // Each node becomes one indented line, and each field becomes name|type|value, so an empty
    // name or value shows as nothing between the bars.
    QStringList lines;
    for (const auto& db : root.databases) {
        lines << "DBDEF " + db->name;
        for (const auto& table : db->tables) {
            lines << "  TABLE " + table->name;
            for (const auto& f : table->fields)
                lines << QString("    FIELD %1|%2|%3").arg(f->name, f->type, f->value);
        }
    }
    return lines;
}

// One database, one table and two fields. The first field has an empty value; the second's value
// holds quotes, angle brackets, an ampersand and a non-ASCII ä to exercise escaping.
std::unique_ptr<TXSessionInfo> sampleTree() {
    auto root = std::make_unique<TXSessionInfo>();
    auto& db = *root->databases.emplace_back(std::make_unique<TXGlobalDataBaseInfo>());
    db.name = "LB";
    auto& table = *db.tables.emplace_back(std::make_unique<TXDataBaseInfo>());
    table.name = "LBDipPar";
    auto& horizontal = *table.fields.emplace_back(std::make_unique<TXFieldInfo>());
    horizontal.name = "Horizontal";
    horizontal.type = "BOOLEAN";
    auto& odd = *table.fields.emplace_back(std::make_unique<TXFieldInfo>());
    odd.name = "Note";
    odd.type = "CHAR(20)";
    odd.value = "a \"quoted\" <b> & ä";
    return root;
}

// Under the us-ascii declaration, ä is written as the numeric reference &#228; and the markup
// characters as named entities. An empty value still gets its VALUE element.
TEST(DbStructureWriter, WritesOneElementALineFourBlanksPerLevel) {
    const QStringList lines = writeDbStructure(*sampleTree());
    const QStringList expected = {
        "<?xml version='1.0' encoding='us-ascii' ?>",
        "<DATABASEDEFINITION>",
        "    <DBDEF>",
        "        <NAME value=\"LB\"/>",
        "        <TABLE>",
        "            <NAME value=\"LBDipPar\"/>",
        "            <FIELD>",
        "                <NAME value=\"Horizontal\"/>",
        "                <TYPE value=\"BOOLEAN\"/>",
        "                <VALUE value=\"\"/>",
        "            </FIELD>",
        "            <FIELD>",
        "                <NAME value=\"Note\"/>",
        "                <TYPE value=\"CHAR(20)\"/>",
        "                <VALUE value=\"a &quot;quoted&quot; &lt;b&gt; &amp; &#228;\"/>",
        "            </FIELD>",
        "        </TABLE>",
        "    </DBDEF>",
        "</DATABASEDEFINITION>",
    };
    EXPECT_EQ(lines, expected);
}

TEST(DbStructureWriter, WhatItWritesReadsBackToTheSameTree) {
    const auto tree = sampleTree();
    QString error;
    // The writer's output is pure ASCII, so toLatin1 loses nothing, and the outlines of the
    // original and the reread tree must match.
    const auto back = read(writeDbStructure(*tree).join('\n').toLatin1(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(outline(*back), outline(*tree));
}

TEST(DbStructureReader, ElementAndAttributeNamesCountInAnyCase) {
    // Element and attribute names in mixed case all count, and the unknown TABLES element is
    // skipped.
    const auto tree = read("<DatabaseDefinition><dbdef><name VALUE=\"lb\"/><TABLES/>"
                           "<Table><Name Value=\"LBExp\"/><field><nAmE value=\"Subphase_ST\"/>"
                           "<type value=\"FLOAT\"/><Value value=\"0\"/></field></Table></dbdef>"
                           "</DatabaseDefinition>");
    ASSERT_TRUE(tree);
    EXPECT_EQ(outline(*tree),
              QStringList({"DBDEF lb", "  TABLE LBExp", "    FIELD Subphase_ST|FLOAT|0"}));
}

TEST(DbStructureReader, OnlyAFirstAttributeCalledValueGivesTheText) {
    // The database's NAME has a first attribute other than value, so the name is empty even though
    // value comes second. The table's NAME has value first, so its trailing attribute does not
    // matter. A field NAME with no attributes and no VALUE leaves both empty.
    const auto tree = read("<DATABASEDEFINITION><DBDEF><NAME other=\"x\" value=\"LB\"/><TABLE>"
                           "<NAME value=\"T\" other=\"y\"/><FIELD><NAME/><TYPE value=\"INTEGER\"/>"
                           "</FIELD></TABLE></DBDEF></DATABASEDEFINITION>");
    ASSERT_TRUE(tree);
    EXPECT_EQ(outline(*tree), QStringList({"DBDEF ", "  TABLE T", "    FIELD |INTEGER|"}));
}

TEST(DbStructureReader, ElementsOutOfPlaceAreIgnored) {
    // A TABLE outside a DBDEF with all it holds, a FIELD outside a TABLE, NAME/TYPE/VALUE after
    // their node has closed, a second root and unknown elements.
    const auto tree = read(
        "<DATABASEDEFINITION>"
        "<NAME value=\"stray\"/><TYPE value=\"stray\"/><TABLE><NAME value=\"lost\"/>"
        "<DBDEF><NAME value=\"lost\"/><TABLE><NAME value=\"lost\"/><FIELD><NAME value=\"lost\"/>"
        "<TYPE value=\"FLOAT\"/></FIELD></TABLE></DBDEF></TABLE>"
        "<DBDEF><NAME value=\"LB\"/><FIELD><NAME value=\"lost\"/></FIELD>"
        "<TABLE><NAME value=\"LBExp\"/><FIELD><NAME value=\"A\"/><TYPE value=\"FLOAT\"/></FIELD>"
        "<TYPE value=\"late\"/><VALUE value=\"late\"/><NAME value=\"late\"/>"
        "<DATABASEDEFINITION/><Comment value=\"x\"/></TABLE>"
        "<FIELD><NAME value=\"lost\"/></FIELD></DBDEF>"
        "<TABLE><NAME value=\"lost\"/></TABLE>"
        "</DATABASEDEFINITION>");
    // Only LB, LBExp and field A survive. The late NAME inside TABLE does not rename the table,
    // and the late VALUE does not reach the closed FIELD, which keeps an empty value.
    ASSERT_TRUE(tree);
    EXPECT_EQ(outline(*tree), QStringList({"DBDEF LB", "  TABLE LBExp", "    FIELD A|FLOAT|"}));
}

TEST(DbStructureReader, AFileOfWholeBlocksIsFullBlocksAndAnEmptyLastOne) {
    // Each file ends exactly at a block's end; in the longer ones a NAME element spans the
    // boundary of the first block, which a first block taken as the last could not hold.
    for (const int size : {512, 1024, 1536}) {
        const QByteArray head = "<DATABASEDEFINITION><DBDEF>";
        const QByteArray name = "<NAME value=\"LB\"/>";
        const QByteArray end = "</DBDEF></DATABASEDEFINITION>";
        // head is 27 bytes, so for sizes 1024 and 1536 the name starts after 481 blanks at byte
        // 508 and, being 18 bytes long, runs across byte 512. For size 512 no blanks come before
        // it.
        const qsizetype before = size == 512 ? 0 : 512 - head.size() - 4;
        QByteArray text = head + QByteArray(before, ' ') + name;
        // Blanks after the name pad the text, so the closing tags end exactly at `size`.
        text += QByteArray(size - text.size() - end.size(), ' ') + end;
        ASSERT_EQ(text.size(), size);
        QString error;
        const auto tree = read(text, &error);
        ASSERT_TRUE(tree) << size << ": " << error.toStdString();
        EXPECT_EQ(outline(*tree), QStringList({"DBDEF LB"})) << size;

        // Cut one byte short of its end, the same file is incomplete in its last block.
        EXPECT_FALSE(read(text.left(size - 1), &error)) << size;
        EXPECT_TRUE(error.contains("line 1")) << error.toStdString();
    }
}

TEST(DbStructureReader, AMalformedOrMissingFileGivesNoTreeAndSaysWhy) {
    QString error;
    EXPECT_FALSE(read("<DATABASEDEFINITION>\n<DBDEF>\n<NAME value=\"LB\">\n</DBDEF>\n", &error));
    EXPECT_TRUE(error.contains("mismatched tag")) << error.toStdString();
    EXPECT_TRUE(error.contains("line 4")) << error.toStdString();

    // A missing file's error carries the system's reason text.
    EXPECT_FALSE(ReadDbStructure("/nonexistent/LBDB.XML", &error));
    EXPECT_TRUE(error.contains("No such file")) << error.toStdString();

    // A well-formed file with a different root element gives no tree, and also no error text.
    EXPECT_FALSE(read("<Other><DBDEF/></Other>", &error));
    EXPECT_TRUE(error.isEmpty());
}

} // namespace

// The address book's core: the folder tree and folder commands, entries stored and read back,
// the paste of cut entries against a fresh store on the private MariaDB; the pick text, the
// incremental filter and the column offer without a server.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/test_text.h"
#include "core/address/address_book.h"
#include "core/address/address_filter.h"
#include "core/address/address_list_model.h"
#include "core/browse/column_edit.h"
#include "core/compose/send.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "store_fixture.h"

namespace {

using zel::AddressEntry;
using zel::AddressField;
using zeltest::Sjis;

// Only name, mail and reading are set; every other field keeps what a default AddressEntry holds,
// so the pick and filter tests see nothing but these three.
AddressEntry Named(const std::string& name, const std::string& email,
                   const std::string& kana = "") {
    AddressEntry e;
    e.Get(AddressField::Name) = name;
    e.Get(AddressField::Email) = email;
    e.Get(AddressField::Kana) = kana;
    return e;
}

// Every field holds an apostrophe, a backslash, a semicolon and the two characters whose trail
// byte is 0x5C (表, ソ), and a mark of its own field.
AddressEntry Awkward() {
    AddressEntry e;
    // Each field ends in its own index, so a store that swapped two fields on the way in or out
    // would fail the whole-vector comparison after reading back.
    for (std::size_t i = 0; i < zel::kAddressFieldCount; ++i)
        e.fields[i] = Sjis(u"O'Neil\\;表ソ") + std::to_string(i);
    return e;
}

// The helpers write into ad_dir and address with plain SQL, so each test builds its starting state
// without going through the folder or entry commands it checks.
class AddressDb : public zeltest::StoreTest {
  protected:
    std::string Scalar(const std::string& sql) { return zeltest::Scalar(dm, sql); }
    void Folder(long long id, long long parent, const std::string& name) {
        dm.ExecSql("insert into ad_dir (d_id,p_id,name) values (" + std::to_string(id) + "," +
                   std::to_string(parent) + "," + zel::SqlChar(name) + ")");
    }
    std::int64_t Entry(long long folder, const std::string& name) {
        return zel::InsertAddress(dm, folder, Named(name, name + "@example.jp"));
    }
    // (id, parent id) of every node in tree order.
    std::vector<std::pair<long long, long long>> Tree() {
        const zel::FolderTree tree = zel::LoadAddressFolders(dm);
        std::vector<std::pair<long long, long long>> out;
        for (const zel::FolderNode& n : tree.nodes)
            out.push_back({n.id, n.parent < 0 ? 0 : tree.nodes[static_cast<size_t>(n.parent)].id});
        return out;
    }
    std::string Parents() {
        // One string such as "1:4,2:1,3:2,4:0" holds every folder's parent in id order, so a
        // change to any row, even a partial one, alters the comparison.
        return Scalar("select group_concat(d_id,':',p_id order by d_id) from ad_dir");
    }
};

// --- folders ---

TEST_F(AddressDb, TreeShowsAChildListedBeforeItsParentAndLeavesOutAMissingParent) {
    Folder(1, 2, "child");  // the server gives it first, before its parent
    Folder(2, 0, "parent");
    Folder(3, 99, "orphan");  // no folder 99
    Folder(4, 1, "grandchild");
    using P = std::pair<long long, long long>;
    // Folder 2 comes first although it was inserted second, 1 and 4 follow their parents, and 3 is
    // missing from the tree because its parent 99 does not exist.
    EXPECT_EQ(Tree(), (std::vector<P>{{2, 0}, {1, 2}, {4, 1}}));
}

TEST_F(AddressDb, NewFolderTakesMaxPlusOneAndItsParent) {
    EXPECT_TRUE(Tree().empty());
    // With no folders, max plus one gives 1, and the new name is "New" followed by that id.
    EXPECT_EQ(zel::CreateAddressFolder(dm, 0), 1);
    EXPECT_EQ(Scalar("select name from ad_dir where d_id=1"), "New1");
    Folder(7, 0, "seven");
    // The id is 8, not 2: the new id follows the highest id in use, and the gap from 2 to 6 is
    // never filled.
    EXPECT_EQ(zel::CreateAddressFolder(dm, 7), 8);
    EXPECT_EQ(Scalar("select concat(p_id,' ',name) from ad_dir where d_id=8"), "7 New8");
}

TEST_F(AddressDb, RenameStoresAnyBytesAndRefusesWhatTheColumnCannotHold) {
    Folder(1, 0, "old");
    const std::string awkward = Sjis(u"a'b\\c;表ソ");
    zel::RenameAddressFolder(dm, 1, awkward);
    EXPECT_EQ(Scalar("select name from ad_dir where d_id=1"), awkward);
    std::string kanji;
    // 255 copies of a two-byte character make a name of 510 bytes, which is stored whole. One more
    // byte is refused, and the old name is kept.
    for (int i = 0; i < 255; ++i) kanji += Sjis(u"表");
    zel::RenameAddressFolder(dm, 1, kanji);
    EXPECT_EQ(Scalar("select name from ad_dir where d_id=1"), kanji);
    EXPECT_THROW(zel::RenameAddressFolder(dm, 1, kanji + "x"), zel::ZelError);
    EXPECT_EQ(Scalar("select name from ad_dir where d_id=1"), kanji);
}

TEST_F(AddressDb, MoveUnderItselfOrItsOwnSubFolderIsRefusedAndChangesNothing) {
    Folder(1, 0, "a");
    Folder(2, 1, "b");
    Folder(3, 2, "c");
    Folder(4, 0, "d");
    const std::string before = Parents();
    // 1 is the folder itself, 2 its child and 3 its grandchild. Each is refused, and Parents() is
    // checked after every attempt, so no row may change on the way to the refusal.
    for (long long target : {1, 2, 3}) {
        SCOPED_TRACE(target);
        EXPECT_THROW(zel::MoveAddressFolderUnder(dm, 1, target), zel::ZelError);
        EXPECT_EQ(Parents(), before);
    }
    // Only folder 1's parent changes; its sub-folders 2 and 3 keep folder 1 as their parent and
    // move with it.
    zel::MoveAddressFolderUnder(dm, 1, 4);
    EXPECT_EQ(Parents(), "1:4,2:1,3:2,4:0");
    // Moving to the top sets the parent back to 0, which restores the starting string.
    zel::MoveAddressFolderToTop(dm, 1);
    EXPECT_EQ(Parents(), before);
}

TEST_F(AddressDb, DeleteMovesSubFoldersToTheParent) {
    Folder(1, 0, "top");
    Folder(2, 1, "doomed");
    Folder(3, 2, "kept");
    Folder(4, 2, "kept too");
    // Folders 3 and 4 take folder 1, the parent of the deleted folder 2.
    zel::DeleteAddressFolder(dm, 2);
    EXPECT_EQ(Parents(), "1:0,3:1,4:1");
    zel::DeleteAddressFolder(dm, 1);  // a top-level folder's sub-folders go to the top
    EXPECT_EQ(Parents(), "3:0,4:0");
}

TEST_F(AddressDb, DeleteIsRefusedWhileTheFolderHoldsEntries) {
    Folder(1, 0, "top");
    Folder(2, 1, "full");
    Folder(3, 2, "sub");
    Entry(2, "someone");
    try {
        zel::DeleteAddressFolder(dm, 2);
        FAIL() << "deleted a folder that holds an entry";
    } catch (const zel::ZelError& e) {
        // The exact message text is compared, not just the error type.
        EXPECT_STREQ(e.what(), zel::text::kAddressDirNotEmpty);
    }
    // The refusal touches nothing: the folder, its sub-folder 3 and its entry all stay where they
    // were.
    EXPECT_EQ(Parents(), "1:0,2:1,3:2");
    EXPECT_EQ(Scalar("select count(*) from address where d_id=2"), "1");
    // The transaction is closed: the next command runs on its own.
    zel::DeleteAddressFolder(dm, 3);
    EXPECT_EQ(Parents(), "1:0,2:1");
}

// --- entries ---

TEST_F(AddressDb, AwkwardTextInEveryFieldIsStoredAndReadBackUnchanged) {
    Folder(1, 0, "f");
    const AddressEntry typed = Awkward();
    const std::int64_t id = zel::InsertAddress(dm, 1, typed);
    ASSERT_GT(id, 0);
    // LoadAddresses runs whatever query text it is given; ListQuery(1) selects folder 1's entries.
    std::vector<AddressEntry> read = zel::LoadAddresses(dm, zel::address_sql::ListQuery(1));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].u_id, id);
    EXPECT_EQ(read[0].d_id, 1);
    EXPECT_EQ(read[0].fields, typed.fields);

    AddressEntry edited = read[0];
    // Every field gets a different prefix that starts with the 0x5C-trail characters, so an update
    // that skipped or mangled any one field would show when it is read back.
    for (std::string& f : edited.fields) f = Sjis(u"ソ表'") + f;
    zel::UpdateAddress(dm, edited);
    read = zel::LoadAddresses(dm, zel::address_sql::ListQuery(1));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].u_id, id);  // the same row, still in its folder
    EXPECT_EQ(read[0].d_id, 1);
    EXPECT_EQ(read[0].fields, edited.fields);
}

TEST_F(AddressDb, ListIsTheFolderSortedByReading) {
    // The exact SQL text is pinned, down to the double space before "where".
    EXPECT_EQ(zel::address_sql::ListQuery(12),
              "select u_id,d_id,name,kana,company,belong,zip,address,tel,fax,email,homepage,memo "
              "from address  where d_id=12 order by kana");
    // The readings "2", "0", "1" are inserted out of order, and the entry in folder 2 has to stay
    // out of folder 1's list.
    zel::InsertAddress(dm, 1, Named("b", "b@x", "2"));
    zel::InsertAddress(dm, 2, Named("other", "o@x", "0"));
    zel::InsertAddress(dm, 1, Named("a", "a@x", "1"));
    std::vector<std::string> names;
    for (const AddressEntry& e : zel::LoadAddresses(dm, zel::address_sql::ListQuery(1)))
        names.push_back(e.Get(AddressField::Name));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(AddressDb, ReadingsSortInKanaOrderWhateverTheirWidthOrScript) {
    const std::u16string readings[] = {u"ｻﾄｳ",    u"さいとう", u"サカイ", u"ｶﾞﾄｳ",
                                       u"かとう", u"ｲﾄｳ",      u"あべ",   u"いとう"};
    // Folder 1 has no ad_dir row, so listing and storing entries do not need one.
    for (const std::u16string& kana : readings)
        zel::InsertAddress(dm, 1, Named(Sjis(kana), "x@x", Sjis(kana)));
    std::vector<std::string> order;
    for (const AddressEntry& e : zel::LoadAddresses(dm, zel::address_sql::ListQuery(1)))
        order.push_back(e.Get(AddressField::Kana));
    // Equal readings (いとう, ｲﾄｳ) keep the server's order.
    EXPECT_EQ(order, (std::vector<std::string>{Sjis(u"あべ"), Sjis(u"いとう"), Sjis(u"ｲﾄｳ"),
                                               Sjis(u"かとう"), Sjis(u"ｶﾞﾄｳ"), Sjis(u"さいとう"),
                                               Sjis(u"サカイ"), Sjis(u"ｻﾄｳ")}));
}

TEST_F(AddressDb, AnEmptyBookGetsItsFirstFolderOnce) {
    // On an empty book the given name becomes folder 1 at the top, and the call returns 1.
    EXPECT_EQ(zel::EnsureAddressFolder(dm, Sjis(u"ｱﾄﾞﾚｽ帳")), 1);
    EXPECT_EQ(Scalar("select concat(d_id,':',p_id,':',name) from ad_dir"), Sjis(u"1:0:ｱﾄﾞﾚｽ帳"));
    // Once any folder exists, the call returns 0 and ignores the name.
    EXPECT_EQ(zel::EnsureAddressFolder(dm, "again"), 0);
    EXPECT_EQ(Scalar("select count(*) from ad_dir"), "1");
}

TEST_F(AddressDb, PasteFilesTheCutEntriesUnderTheTargetAndDeleteRemovesThem) {
    const std::int64_t a = Entry(1, "a"), b = Entry(1, "b"), c = Entry(1, "c"), d = Entry(1, "d");
    // Neither folder 1 nor folder 2 has an ad_dir row; the move and the delete work on entry ids
    // alone.
    zel::MoveAddresses(dm, 2, {a, b, c});
    EXPECT_EQ(Scalar("select group_concat(u_id order by u_id) from address where d_id=2"),
              std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
    EXPECT_EQ(Scalar("select group_concat(u_id) from address where d_id=1"), std::to_string(d));
    // Only the listed ids are removed, whichever folder they are in.
    zel::DeleteAddresses(dm, {a, c});
    EXPECT_EQ(Scalar("select group_concat(u_id order by u_id) from address"),
              std::to_string(b) + "," + std::to_string(d));
}

TEST_F(AddressDb, ModelTakesOutCutRowsUntilLoadedAgainAndKeepsItsFilter) {
    for (const char* n : {"anna", "bert", "carl"}) Entry(1, n);
    zel::AddressListModel model;
    // Fields and widths come as parallel "|"-separated lists, the form the settings store.
    model.SetColumns("name|email", "60|140");
    model.SetEntries(zel::LoadAddresses(dm, zel::address_sql::ListQuery(1)));
    model.SetFilter("r");  // bert, carl
    ASSERT_EQ(model.RowCount(), 2);
    // Index 0 counts within the filtered view, so it removes bert, not anna.
    model.TakeOut({0});
    ASSERT_EQ(model.RowCount(), 1);
    EXPECT_EQ(model.Entry(0).Get(AddressField::Name), "carl");
    model.SetFilter("");
    EXPECT_EQ(model.RowCount(), 2);  // anna, carl: bert stays out
    model.SetFilter("r");
    // Loading again discards what was taken out but keeps the filter set before the load.
    model.SetEntries(zel::LoadAddresses(dm, zel::address_sql::ListQuery(1)));
    EXPECT_EQ(model.RowCount(), 2);  // loaded again: bert is back, the filter still applies
    // The header title for "email" comes from the address offer's table, not from the field name.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("bert@example.jp"));
}

// --- without a server ---

TEST(AddressPick, TextPerEntry) {
    // These cover a name without a mail (the mail alone) and a mail without a name ("N <>").
    const AddressEntry full = Named("N", "A"), noName = Named("", "B"), noMail = Named("N", "");
    const AddressEntry kanji = Named(Sjis(u"山田 表"), "y@example.jp");
    struct Case {
        std::vector<const AddressEntry*> entries;
        std::string text;
    } cases[] = {
        {{&full}, "N <A>"},
        {{&noName}, "B"},
        {{&noMail}, "N <>"},
        {{&full, &noName}, "N <A>, B"},
        {{&noName, &full, &noMail}, "B, N <A>, N <>"},
        {{&kanji}, Sjis(u"山田 表 <y@example.jp>")},
        {{}, ""},
    };
    // Entries are joined with ", " in the order given, and an empty list gives an empty string.
    for (const Case& c : cases) EXPECT_EQ(zel::PickedAddressText(c.entries), c.text);
}

// A name that would part the recipient, or be read as an address, is picked as a quoted
// string, and the send's address list still gives exactly the picked addresses.
TEST(AddressPick, NamesWithSpecialsAreQuoted) {
    struct Case {
        std::string name, text;
    } cases[] = {
        {"Yamada, Taro", "\"Yamada, Taro\" <y@example.jp>"},
        {"a;b", "\"a;b\" <y@example.jp>"},
        {"J. Smith", "\"J. Smith\" <y@example.jp>"},
        {"x@y", "\"x@y\" <y@example.jp>"},
        {"<boss>", "\"<boss>\" <y@example.jp>"},
        {"Re: me", "\"Re: me\" <y@example.jp>"},
        {"say \"hi\"", "\"say \\\"hi\\\"\" <y@example.jp>"},
        {"back\\slash.", "\"back\\\\slash.\" <y@example.jp>"},
        {"Taro (Sales)", "Taro (Sales) <y@example.jp>"},  // brackets go out full-width
        // 0x5C and 0x40 as second bytes (表, ソ, ァ = 0x83 0x40) are no specials.
        {Sjis(u"表ソァ"), Sjis(u"表ソァ <y@example.jp>")},
        {Sjis(u"山田, 太郎"), Sjis(u"\"山田, 太郎\" <y@example.jp>")},
    };
    for (const Case& c : cases) {
        const AddressEntry entry = Named(c.name, "y@example.jp");
        // Each name is picked twice, so the ", " between entries must stay outside the quotes, and
        // parsing must give back exactly two addresses.
        const std::string text = zel::PickedAddressText({&entry, &entry});
        EXPECT_EQ(text, c.text + ", " + c.text) << c.name;
        EXPECT_EQ(zel::ParseAddressList(text),
                  (std::vector<std::string>{"y@example.jp", "y@example.jp"}))
            << c.name;
    }
    // A second byte 0x5C inside the quotes stays the character's own.
    const AddressEntry trail = Named(Sjis(u"表, ソ"), "y@example.jp");
    // Unlike the ASCII backslash, which is doubled inside quotes, the 0x5C trail byte of 表 and ソ
    // is left alone.
    EXPECT_EQ(zel::PickedAddressText({&trail}), Sjis(u"\"表, ソ\" <y@example.jp>"));
}

TEST(AddressFilter, MatchesNameReadingAndMailAcrossKanaWidthAndCase) {
    struct Case {
        std::u16string typed;
        AddressEntry entry;
        bool matches;
    } cases[] = {
        {u"", Named("x", "y"), true},
        {u"ﾔﾏﾀﾞ", Named(Sjis(u"山田"), "", Sjis(u"やまだ")), true},  // half-width to hiragana
        {u"ヤマダ", Named(Sjis(u"山田"), "", Sjis(u"ﾔﾏﾀﾞ")), true},  // katakana to half-width
        {u"がっこう", Named(Sjis(u"ｶﾞｯｺｳ"), ""), true},              // voiced mark merged
        {u"ｶﾞ", Named(Sjis(u"ガ"), ""), true},
        {u"ｶ", Named(Sjis(u"ガ"), ""), false},  // ｶ is not ガ
        {u"ﾊﾟ", Named(Sjis(u"ぱん"), ""), true},
        {u"ﾊﾟ", Named(Sjis(u"ばん"), ""), false},
        {u"tanaka", Named("TANAKA Taro", ""), true},                     // ASCII case
        {u"ＴＡＮＡＫＡ", Named("tanaka", ""), true},                    // full-width ASCII
        {u"@EXAMPLE.JP", Named("x", Sjis(u"mail＠example．jp")), true},  // full-width signs
        {u"example", Named("x", "", "example"), true},                   // the reading
        {u"13", Named(Sjis(u"１３"), ""), true},
        {u"\\", Named(Sjis(u"表ソ"), ""), false},  // no half of a character
        {u"\\", Named("a\\b", ""), true},
        {u"ka", Named("x", "y", ""), false},
        {u"company",
         [] {
             // The only field that could match is the company, so this case shows that the company
             // is not searched.
             AddressEntry e = Named("x", "y");
             e.Get(AddressField::Company) = "company";
             return e;
         }(),
         false},  // only name, kana, email
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Sjis(c.typed)));
        // The typed text is converted to Shift_JIS before the filter is built, the same way the
        // stored fields are.
        EXPECT_EQ(zel::AddressFilter(Sjis(c.typed)).Matches(c.entry), c.matches);
    }
}

TEST(AddressColumns, OfferAndTitlesComeFromTheAddressTable) {
    // Positions in this offer are what Add takes, e.g. 4 is the zip column titled 〒 and 8 is the
    // mail address.
    const auto& offer = zel::AddressColumnChoices();
    ASSERT_EQ(offer.size(), 11u);
    std::vector<std::string> fields;
    for (const zel::ColumnChoice& c : offer) fields.push_back(std::string(c.field));
    EXPECT_EQ(fields,
              (std::vector<std::string>{"name", "kana", "company", "belong", "zip", "address",
                                        "tel", "fax", "email", "homepage", "memo"}));
    // "name" is 名前 here, not the mail list's 状態; a field of no table keeps its name.
    zel::ColumnListEdit edit(offer, {{"name", 59, ""}, {"extra", 33, ""}});
    EXPECT_EQ(edit.Titles(), (std::vector<std::string>{Sjis(u"名前"), "extra"}));
    EXPECT_EQ(edit.ChoiceTitles()[4], Sjis(u"〒"));
    edit.Add(8, -1);  // ﾒｰﾙｱﾄﾞﾚｽ
    EXPECT_EQ(edit.Lists().fields, "name|extra|email");
    // The known column "name" takes the offer's width, 60, instead of the 59 it had. "extra" keeps
    // 33, and the added mail column gets its offered 140.
    EXPECT_EQ(edit.Lists().widths, "60|33|140");
    EXPECT_EQ(zel::AddressColumnTitle("tel"), "TEL");
    // A field the table does not know comes back as its own name.
    EXPECT_EQ(zel::AddressColumnTitle("unknown"), "unknown");
    // The mail list's offer keeps its own titles.
    zel::ColumnListEdit mail(zel::MailColumnChoices(), {{"name", 30, ""}});
    // The same field "name" is titled 状態 under the mail offer, so each offer resolves titles on
    // its own.
    EXPECT_EQ(mail.Titles(), (std::vector<std::string>{Sjis(u"状態")}));
}

}  // namespace

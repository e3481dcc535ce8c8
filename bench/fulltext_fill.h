#pragma once
// A store of many messages of dense, varied Japanese text for the benchmarks: bodies of 2-4 KB
// made of words drawn from a vocabulary (kanji compounds, kana, katakana words, ASCII
// words and numbers, half-width katakana), cut into lines, so that the text has as many
// different character pairs as real mail has; subjects of a few words, senders with a
// Japanese name and an address. The same seed gives the same store.
//
// Marker words that the vocabulary can never form, for searches of known selectivity:
//   kWordRare    "見積依頼書"  in one body in 1000
//   kWordSome    "請求書"      in one body in 100 (and in one subject in 100)
// Header-only use: FillMail(dm, rows) inserts mail rows m_id 1..rows into folder 1 of a store
// whose tables exist (inittbl.sql), 500 rows per statement, texts bound as parameters.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/cp932.h"
#include "core/store/sqltext.h"
#include "core/store/tdm1.h"

namespace zelbench {

inline const std::u16string kWordRare = u"見積依頼書";
inline const std::u16string kWordSome = u"請求書";

class TextGen {
  public:
    explicit TextGen(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {
        static const char16_t* const words[] = {
            u"お世話になっております", u"よろしくお願いいたします", u"明日", u"会議", u"資料",
            u"送付", u"確認", u"件", u"について", u"ご連絡", u"担当", u"部長", u"課長", u"社内",
            u"打ち合わせ", u"日程", u"調整", u"予定", u"変更", u"開発", u"設計", u"仕様", u"試験",
            u"報告", u"障害", u"対応", u"完了", u"進捗", u"状況", u"共有", u"サーバー", u"データ",
            u"ベース", u"メール", u"システム", u"プロジェクト", u"スケジュール", u"ミーティング",
            u"レビュー", u"リリース", u"の", u"を", u"に", u"は", u"が", u"で", u"と", u"も",
            u"から", u"まで", u"です", u"ます", u"ました", u"ください", u"いただき", u"させて",
            u"東京", u"大阪", u"名古屋", u"福岡", u"札幌", u"本社", u"支店", u"営業", u"経理",
            u"総務", u"人事", u"契約", u"発注", u"納品", u"検収", u"支払", u"期限", u"金額",
            u"合計", u"税込", u"円", u"月", u"日", u"年度", u"四半期", u"売上", u"予算",
            u"計画", u"提案", u"方針", u"検討", u"結果", u"問題", u"課題", u"改善", u"品質",
            u"顧客", u"要望", u"回答", u"質問", u"説明", u"案内", u"添付", u"ファイル", u"版",
            u"最新", u"修正", u"追加", u"削除", u"更新", u"登録", u"申請", u"承認", u"稟議",
            u"ﾃｽﾄ", u"ｼｽﾃﾑ", u"ｻｰﾊﾞ", u"ﾒｰﾙ", u"ﾃﾞｰﾀ", u"OK", u"NG", u"PDF", u"Excel",
            u"version", u"update", u"server", u"meeting", u"schedule", u"project", u"report",
            u"2024", u"10", u"15", u"3", u"100", u"、", u"。", u"・", u"（", u"）", u"「", u"」",
            u"雨", u"晴れ", u"桜", u"花見", u"忘年会", u"新年会", u"出張", u"休暇", u"在宅",
            u"勤務", u"研修", u"教育", u"採用", u"面接", u"評価", u"目標", u"達成", u"実績"};
        for (const char16_t* w : words) words_.push_back(cp932::FromUtf16(w));
        static const char16_t* const names[] = {u"佐藤", u"鈴木", u"高橋", u"田中", u"伊藤",
                                                u"渡辺", u"山本", u"中村", u"小林", u"加藤",
                                                u"吉田", u"山田", u"佐々木", u"山口", u"松本"};
        for (const char16_t* n : names) names_.push_back(cp932::FromUtf16(n));
        rare_ = cp932::FromUtf16(kWordRare);
        some_ = cp932::FromUtf16(kWordSome);
    }

    std::uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // A word, the frequent ones (the front of the list) more often.
    const std::string& Word() {
        const std::size_t n = words_.size();
        const std::size_t a = Next() % n;
        const std::size_t b = Next() % n;
        return words_[std::min(a, b)];
    }

    std::string Body(std::int64_t id) {
        std::string body;
        const std::size_t target = 2048 + Next() % 2048;
        std::size_t line = 0;
        while (body.size() < target) {
            const std::string& w = Word();
            body += w;
            line += w.size();
            if (line > 60) {
                body += "\r\n";
                line = 0;
            }
        }
        if (id % 100 == 7) body.insert(body.size() / 2, some_);
        if (id % 1000 == 123) body.insert(body.size() / 3, rare_);
        return body;
    }
    std::string Subject(std::int64_t id) {
        std::string s = id % 100 == 42 ? some_ : std::string();
        for (int i = 0, n = 2 + static_cast<int>(Next() % 4); i < n; ++i) s += Word();
        return s;
    }
    std::string From(std::int64_t) {
        const std::uint64_t r = Next();
        return names_[r % names_.size()] + " <user" + std::to_string(r % 5000) + "@dept" +
               std::to_string((r >> 20) % 50) + ".example.co.jp>";
    }

  private:
    std::uint64_t state_;
    std::vector<std::string> words_;
    std::vector<std::string> names_;
    std::string rare_;
    std::string some_;
};

// Inserts messages first..last (m_id) into folder 1; progress(done) after each statement.
template <typename Progress>
void FillMail(zel::TDM1& dm, std::int64_t first, std::int64_t last, Progress progress) {
    constexpr std::int64_t kPerStatement = 500;
    TextGen gen(static_cast<std::uint64_t>(first));
    std::vector<std::string> texts;
    for (std::int64_t from = first; from <= last; from += kPerStatement) {
        const std::int64_t to = std::min(last, from + kPerStatement - 1);
        std::string sql =
            "insert into mail (m_id,d_id,flag,s_id,mailfrom,recipients,date,subject,body,size,"
            "regdate) values ";
        texts.clear();
        for (std::int64_t id = from; id <= to; ++id) {
            texts.push_back(gen.From(id));
            texts.push_back(gen.Subject(id));
            texts.push_back(gen.Body(id));
            const std::string date =
                "date_add('2020-01-01 00:00:00',interval " + std::to_string(id) + " minute)";
            if (id != from) sql += ',';
            sql += "(" + std::to_string(id) + ",1,0," + (id % 3 == 0 ? "0" : "1") + "," +
                   std::string(zel::kTextParam) + ",'me@example.jp'," + date + "," +
                   std::string(zel::kTextParam) + "," + std::string(zel::kTextParam) + "," +
                   std::to_string(texts.back().size()) + "," + date + ")";
        }
        std::vector<std::string_view> params(texts.begin(), texts.end());
        dm.ExecParams(zel::Conn::Main, sql, params);
        progress(to);
    }
}

}  // namespace zelbench

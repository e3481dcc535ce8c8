/* zelmail sample store: a few folders and messages to look at on a first start. */
/* SAMPLE DATA, NOT REAL MAIL. Every sample message's subject starts with [サンプル] */
/* and every sender address ends in example.jp or example.co.jp. */
/* Load it once, into a new store whose tables inittbl.sql has just created. */
/* Shift_JIS file, read like inittbl.sql: lines are joined without separators and each */
/* statement ends with a semicolon at the end of its last line. */
/* To remove the sample again, run these three statements: */
/*   delete from mail where m_id between 1 and 8 and subject like '[サンプル]%' */
/*   delete from dir where d_id in (5,6,7) */
/*   delete from state where s_id=6 */
INSERT IGNORE INTO state (s_id,name) VALUES
 (6,'★');
INSERT IGNORE INTO dir (d_id,p_id,name,filter,allfilter) VALUES
 (5,1,'仕事','d_id=5',0),
 (6,1,'友人','d_id=6',0),
 (7,0,'未読','s_id=1',0);
INSERT IGNORE INTO mail (m_id,d_id,flag,s_id,mailfrom,recipients,cc,bcc,replyto,date,subject,priority,body,size,regdate) VALUES
 (1,1,0,1,'zelmail サンプル <sample@example.jp>','you@example.jp','','','','2024-04-01 09:00:00',
 '[サンプル] zelmail へようこそ','3',
 'これはサンプルのメールです。\r\n\r\n左のフォルダを選ぶと、そのフォルダの条件に合うメールが一覧に出ます。\r\n「未読」フォルダの条件は s_id=1 で、未読のメールを全て集めます。\r\n本文の欄でキーを押すと、このメールは既読になります。\r\n',
 0,now()),
 (2,5,0,1,'山田 太郎 <yamada@example.jp>','you@example.jp','','','','2024-04-02 10:15:00',
 '[サンプル] 来週の打ち合わせについて','3',
 'お疲れさまです。山田です。\r\n\r\n来週の打ち合わせは、火曜日の午後二時からでいかがでしょうか。\r\n場所は三階の会議室です。\r\n\r\nよろしくお願いします。\r\n',
 0,now()),
 (3,5,0,6,'佐藤 花子 <sato@example.co.jp>','you@example.jp','yamada@example.jp','','','2024-04-03 16:40:00',
 '[サンプル] 見積書送付のご案内','3',
 'いつもお世話になっております。佐藤です。\r\n\r\nご依頼の見積書をお送りします。\r\nご確認のほど、よろしくお願いいたします。\r\n',
 0,now()),
 (4,6,0,1,'鈴木 一郎 <suzuki@example.jp>','you@example.jp','','','','2024-04-05 20:05:00',
 '[サンプル] 週末のお誘い','3',
 'こんばんは。\r\n\r\n土曜日に山へ行きませんか。\r\n朝八時に駅の改札で待ち合わせでどうでしょう。\r\n',
 0,now()),
 (5,6,0,0,'高橋 美咲 <takahashi@example.jp>','you@example.jp','','','','2024-04-06 12:30:00',
 '[サンプル] 写真を送ります','3',
 'この前の旅行の写真です。\r\nまた行きましょう。\r\n',
 0,now()),
 (6,1,0,0,'お知らせ係 <news@example.co.jp>','you@example.jp','','','','2024-04-07 08:00:00',
 '[サンプル] メールマガジン 第12号','3',
 '今月のお知らせです。\r\n\r\n1. 新しい画面のご紹介\r\n2. よくある質問\r\n',
 0,now()),
 (7,2,0,4,'you@example.jp','山田 太郎 <yamada@example.jp>','','','','2024-04-02 11:00:00',
 '[サンプル] Re: 来週の打ち合わせについて','0',
 '山田さん\r\n\r\n火曜日の午後二時で大丈夫です。\r\nよろしくお願いします。\r\n',
 0,now()),
 (8,3,0,3,'you@example.jp','鈴木 一郎 <suzuki@example.jp>','','','','2024-04-06 09:00:00',
 '[サンプル] 下書きの例','0',
 '土曜日の件、参加します。\r\n',
 0,now());
UPDATE mail SET size=length(body) WHERE m_id between 1 and 8 and subject like '[サンプル]%';

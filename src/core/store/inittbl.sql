/* zelmail mail store tables, character set sjis. This file is Shift_JIS. */
/* Read by joining lines WITHOUT separators, so a statement's lines carry their own */
/* leading spaces and each statement ends with a semicolon at the end of its last line. */
/* Never write a semicolon anywhere else, not even in a comment. */
/* Safe to run again: existing tables and rows are kept. */
CREATE TABLE IF NOT EXISTS mail (
 m_id INT NOT NULL,
 d_id INT NOT NULL DEFAULT 0,
 flag INT NOT NULL DEFAULT 0,
 s_id INT NOT NULL DEFAULT 0,
 mailfrom TEXT DEFAULT '',
 recipients MEDIUMTEXT DEFAULT '',
 cc MEDIUMTEXT DEFAULT '',
 bcc MEDIUMTEXT DEFAULT '',
 replyto TEXT DEFAULT '',
 date DATETIME,
 subject TEXT DEFAULT '',
 priority SMALLINT NOT NULL DEFAULT 0,
 body LONGTEXT DEFAULT '',
 size INT NOT NULL DEFAULT 0,
 regdate DATETIME,
 header MEDIUMTEXT DEFAULT '',
 PRIMARY KEY (m_id),
 KEY mail_d_id (d_id),
 KEY mail_s_id (s_id),
 KEY mail_date (date)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
CREATE TABLE IF NOT EXISTS state (
 s_id INT NOT NULL,
 name VARCHAR(255) NOT NULL DEFAULT '',
 PRIMARY KEY (s_id)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
CREATE TABLE IF NOT EXISTS dir (
 d_id INT NOT NULL,
 p_id INT NOT NULL DEFAULT 0,
 name VARCHAR(255) NOT NULL DEFAULT '',
 filter TEXT DEFAULT '',
 allfilter INT NOT NULL DEFAULT 0,
 PRIMARY KEY (d_id),
 KEY dir_p_id (p_id)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
CREATE TABLE IF NOT EXISTS attachment (
 a_id INT NOT NULL AUTO_INCREMENT,
 m_id INT NOT NULL DEFAULT 0,
 filename TEXT DEFAULT '',
 encode VARCHAR(255) NOT NULL DEFAULT '',
 rowfile INT NOT NULL DEFAULT 0,
 PRIMARY KEY (a_id),
 KEY attachment_m_id (m_id),
 KEY attachment_rowfile (rowfile)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
CREATE TABLE IF NOT EXISTS address (
 u_id INT NOT NULL AUTO_INCREMENT,
 d_id INT NOT NULL DEFAULT 0,
 name TEXT DEFAULT '',
 kana TEXT DEFAULT '',
 company TEXT DEFAULT '',
 belong TEXT DEFAULT '',
 zip TEXT DEFAULT '',
 address TEXT DEFAULT '',
 tel TEXT DEFAULT '',
 fax TEXT DEFAULT '',
 email TEXT DEFAULT '',
 homepage TEXT DEFAULT '',
 memo TEXT DEFAULT '',
 PRIMARY KEY (u_id),
 KEY address_d_id (d_id)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
CREATE TABLE IF NOT EXISTS ad_dir (
 d_id INT NOT NULL,
 p_id INT NOT NULL DEFAULT 0,
 name VARCHAR(255) NOT NULL DEFAULT '',
 PRIMARY KEY (d_id)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
/* The unique ids of the messages an account keeps on its server (retrieval). */
CREATE TABLE IF NOT EXISTS uidl (
 account VARCHAR(255) COLLATE sjis_bin NOT NULL,
 uid VARCHAR(255) COLLATE sjis_bin NOT NULL,
 m_id INT NOT NULL DEFAULT 0,
 firstseen DATETIME NOT NULL,
 PRIMARY KEY (account,uid)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
/* The original of each message as received or sent, compressed as COMPRESS() does. */
CREATE TABLE IF NOT EXISTS source (
 m_id INT NOT NULL,
 raw LONGBLOB NOT NULL,
 PRIMARY KEY (m_id)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
/* The next id of each kind (mail, rowfile, dir): ids are never used twice. */
CREATE TABLE IF NOT EXISTS counter (
 name VARCHAR(32) NOT NULL,
 next_id BIGINT NOT NULL,
 PRIMARY KEY (name)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
/* The program run whose editor made each row of folder 0. */
CREATE TABLE IF NOT EXISTS unsaved (
 m_id INT NOT NULL,
 owner VARCHAR(32) NOT NULL,
 made DATETIME NOT NULL,
 PRIMARY KEY (m_id),
 KEY unsaved_owner (owner)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis;
/* Every column of mail but body and header, for listing folders without reading the texts. */
/* The triggers below keep it in step with mail. It is filled from mail, and its comment */
/* cleared, when the program connects or zelctl init-tables runs. */
CREATE TABLE IF NOT EXISTS mail_list (
 m_id INT NOT NULL,
 d_id INT NOT NULL DEFAULT 0,
 flag INT NOT NULL DEFAULT 0,
 s_id INT NOT NULL DEFAULT 0,
 mailfrom TEXT DEFAULT '',
 recipients MEDIUMTEXT DEFAULT '',
 cc MEDIUMTEXT DEFAULT '',
 bcc MEDIUMTEXT DEFAULT '',
 replyto TEXT DEFAULT '',
 date DATETIME,
 subject TEXT DEFAULT '',
 priority SMALLINT NOT NULL DEFAULT 0,
 size INT NOT NULL DEFAULT 0,
 regdate DATETIME,
 PRIMARY KEY (m_id),
 KEY mail_list_d_date (d_id,date,m_id),
 KEY mail_list_d_regdate (d_id,regdate,m_id),
 KEY mail_list_d_size (d_id,size,m_id),
 KEY mail_list_d_priority (d_id,priority,m_id),
 KEY mail_list_d_s_id (d_id,s_id,m_id),
 KEY mail_list_date (date,m_id),
 KEY mail_list_s_id (s_id,m_id)
 ) ENGINE=InnoDB DEFAULT CHARSET=sjis COMMENT='zelmail: filling';
CREATE TRIGGER IF NOT EXISTS mail_list_ai AFTER INSERT ON mail FOR EACH ROW
 REPLACE INTO mail_list (m_id,d_id,flag,s_id,mailfrom,recipients,cc,bcc,replyto,date,subject,priority,size,regdate)
 VALUES (NEW.m_id,NEW.d_id,NEW.flag,NEW.s_id,NEW.mailfrom,NEW.recipients,NEW.cc,NEW.bcc,NEW.replyto,NEW.date,NEW.subject,NEW.priority,NEW.size,NEW.regdate);
CREATE TRIGGER IF NOT EXISTS mail_list_au AFTER UPDATE ON mail FOR EACH ROW
 UPDATE mail_list SET m_id=NEW.m_id,d_id=NEW.d_id,flag=NEW.flag,s_id=NEW.s_id,mailfrom=NEW.mailfrom,recipients=NEW.recipients,cc=NEW.cc,bcc=NEW.bcc,replyto=NEW.replyto,date=NEW.date,subject=NEW.subject,priority=NEW.priority,size=NEW.size,regdate=NEW.regdate
 WHERE m_id=OLD.m_id;
CREATE TRIGGER IF NOT EXISTS mail_list_ad AFTER DELETE ON mail FOR EACH ROW
 DELETE FROM mail_list WHERE m_id=OLD.m_id;
INSERT IGNORE INTO state (s_id,name) VALUES
 (0,'既読'),
 (1,'未読'),
 (3,'下書き'),
 (4,'送信済'),
 (5,'テンプレート');
INSERT IGNORE INTO dir (d_id,p_id,name,filter,allfilter) VALUES
 (1,0,'受信箱','d_id=1',0),
 (2,0,'送信済み','d_id=2',0),
 (3,0,'下書き','d_id=3',0),
 (4,0,'ごみ箱','d_id=4',0);

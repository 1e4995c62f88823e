-- Tables of the report builder's tests, beside the track database's own.
create table rep_master (id integer primary key, name varchar(40));
create table rep_detail (master_id integer, master_name varchar(40), val varchar(20));
create table rep_blob (id integer primary key, mime_type varchar(40), data blob sub_type 0);
create table rep_chart (x double precision, y double precision);

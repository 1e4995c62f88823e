-- Track database: tables and generators.
--
-- The a-priori loading reads this schema; the scripts run unchanged through
-- isql-fb -i and through the program's own script runner (lavesta-trackdb).
-- Coordinates are km numbers (integer) and metres (double precision); texts
-- take the database's default character set (WIN1251); dates of periods
-- are DATE, dates read as moments are TIMESTAMP.

create table srv_options (
  default_km_length integer
);

create table srv_db_info (
  db_id varchar(32)
);

create table adm_road (
  id integer not null primary key,
  code integer not null,
  name varchar(100)
);
create generator gen_adm_road;

create table adm_nod (
  id integer not null primary key,
  adm_road_id integer not null,
  code integer not null,
  name varchar(100)
);
create generator gen_adm_nod;

create table enu_dist_name (
  id integer not null primary key,
  name varchar(20)
);
create generator gen_enu_dist_name;

create table adm_distantion (
  id integer not null primary key,
  adm_nod_id integer not null,
  enu_dist_name_id integer not null,
  code varchar(20),
  name varchar(100),
  fio varchar(100)
);
create generator gen_adm_distantion;

create table adm_pchu (
  id integer not null primary key,
  adm_distantion_id integer not null,
  code varchar(20),
  fio varchar(100)
);
create generator gen_adm_pchu;

create table adm_pd (
  id integer not null primary key,
  adm_pchu_id integer not null,
  code varchar(20),
  fio varchar(100)
);
create generator gen_adm_pd;

create table adm_pdb (
  id integer not null primary key,
  adm_pd_id integer not null,
  code varchar(20),
  fio varchar(100)
);
create generator gen_adm_pdb;

create table adm_direction (
  id integer not null primary key,
  code integer not null,
  name varchar(100),
  enu_dir_type_id integer
);
create generator gen_adm_direction;

create table adm_way (
  id integer not null primary key,
  adm_direction_id integer not null,
  code varchar(20) not null
);
create generator gen_adm_way;

create table adm_station (
  id integer not null primary key,
  code varchar(20),
  name varchar(100)
);
create generator gen_adm_station;

create table adm_forsat_code (
  id integer not null primary key,
  adm_road_id integer not null,
  adm_way_id integer not null,
  forsat_id varchar(40)
);
create generator gen_adm_forsat_code;

create table srv_forsat (
  id integer not null primary key,
  adm_road_id integer not null,
  forsat_ver varchar(20)
);
create generator gen_srv_forsat;

create table msr_trail (
  id integer not null primary key,
  adm_way_id integer not null,
  date_trail timestamp,
  reference_file integer
);
create generator gen_msr_trail;

create table enu_marker_type (
  id integer not null primary key,
  way_marker_type integer
);
create generator gen_enu_marker_type;

create table msr_way_marker (
  id integer not null primary key,
  msr_trail_id integer not null,
  enu_marker_type_id integer not null,
  abscoord double precision,
  ident_object bigint,
  latitude double precision,
  longitude double precision
);
create generator gen_msr_way_marker;

create table enu_norma_width (
  id integer not null primary key,
  norma integer
);
create generator gen_enu_norma_width;

create table enu_norma_level (
  id integer not null primary key,
  norma integer
);
create generator gen_enu_norma_level;

create table enu_norma_diameter (
  id integer not null primary key,
  norma integer
);
create generator gen_enu_norma_diameter;

create table enu_tempspeed_reason (
  id integer not null primary key,
  name varchar(100),
  s_name varchar(20)
);
create generator gen_enu_tempspeed_reason;

create table enu_cross_mark (
  id integer not null primary key,
  mark varchar(20),
  len double precision,
  itype integer
);
create generator gen_enu_cross_mark;

create table enu_repair_type (
  id integer not null primary key,
  name varchar(100)
);
create generator gen_enu_repair_type;

create table enu_rails_type (
  id integer not null primary key,
  type_of_rail varchar(20),
  rail_head integer
);
create generator gen_enu_rails_type;

create table enu_brace_type (
  id integer not null primary key,
  type_of_brace varchar(20)
);
create generator gen_enu_brace_type;

create table enu_lineclass (
  id integer not null primary key,
  name varchar(100)
);
create generator gen_enu_lineclass;

create table enu_special_lines (
  id integer not null primary key,
  name varchar(100),
  s_name varchar(20)
);
create generator gen_enu_special_lines;

create table tpl_nst_km_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_tpl_nst_km_period;

create table tpl_nst_km (
  id integer not null primary key,
  tpl_nst_km_period_id integer not null,
  km integer,
  start_m integer,
  end_m integer,
  len integer
);
create generator gen_tpl_nst_km;

create table tpl_dist_section_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_tpl_dist_section_period;

create table tpl_dist_section (
  id integer not null primary key,
  tpl_dist_section_period_id integer not null,
  adm_distantion_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_tpl_dist_section;

create table tpl_pd_section_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_tpl_pd_section_period;

create table tpl_pd_section (
  id integer not null primary key,
  tpl_pd_section_period_id integer not null,
  adm_pd_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_tpl_pd_section;

create table tpl_pdb_section_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_tpl_pdb_section_period;

create table tpl_pdb_section (
  id integer not null primary key,
  tpl_pdb_section_period_id integer not null,
  adm_pdb_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_tpl_pdb_section;

create table tpl_station_section_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_tpl_station_section_period;

create table tpl_station_section (
  id integer not null primary key,
  tpl_station_section_period_id integer not null,
  adm_station_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision,
  axis_km integer,
  axis_m double precision
);
create generator gen_tpl_station_section;

create table apr_speed_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_speed_period;

create table apr_speed (
  id integer not null primary key,
  apr_speed_period_id integer not null,
  instruction smallint not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision,
  speed1 integer,
  speed2 integer,
  speed3 integer,
  speed4 integer,
  speed5 integer,
  speed6 integer,
  speed7 integer,
  speed8 integer,
  speed9 integer,
  speed10 integer,
  speed11 integer,
  speed12 integer,
  speed13 integer
);
create generator gen_apr_speed;

create table apr_tempspeed_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_tempspeed_period;

create table apr_tempspeed (
  id integer not null primary key,
  apr_tempspeed_period_id integer not null,
  enu_tempspeed_reason_id integer not null,
  speed1 integer,
  speed2 integer,
  speed3 integer,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_tempspeed;

create table apr_rfid_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_rfid_period;

create table apr_rfid (
  id integer not null primary key,
  apr_rfid_period_id integer not null,
  km integer,
  m double precision,
  name varchar(100)
);
create generator gen_apr_rfid;

create table apr_testrun (
  id integer not null primary key,
  adm_way_id integer not null,
  enu_machine_type_id integer,
  start_date timestamp,
  end_date timestamp,
  speed1 integer,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_testrun;

create table apr_deform_subgrade_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_deform_subgrade_period;

create table apr_deform_subgrade (
  id integer not null primary key,
  apr_deform_subgrade_period_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision,
  comment varchar(200)
);
create generator gen_apr_deform_subgrade;

create table apr_curve_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_curve_period;

create table apr_curve (
  id integer not null primary key,
  apr_curve_period_id integer not null,
  enu_side_id integer,
  angle double precision,
  crv_start_km integer,
  crv_start_m double precision,
  lvl_start_km integer,
  lvl_start_m double precision,
  crv_end_km integer,
  crv_end_m double precision,
  lvl_end_km integer,
  lvl_end_m double precision,
  latitude_start double precision,
  latitude_end double precision,
  longitude_start double precision,
  longitude_end double precision
);
create generator gen_apr_curve;

create table apr_elcurve (
  id integer not null primary key,
  apr_curve_id integer not null,
  radius double precision,
  lvl double precision,
  width double precision,
  wear double precision,
  latitude_start double precision,
  latitude_end double precision,
  longitude_start double precision,
  longitude_end double precision,
  crv_start_km integer,
  crv_start_m double precision,
  crv_len double precision,
  lvl_start_km integer,
  lvl_start_m double precision,
  lvl_len double precision
);
create generator gen_apr_elcurve;

create table apr_crv_points (
  id integer not null primary key,
  adm_way_id integer not null,
  ptype smallint not null,
  km integer,
  m double precision,
  riht double precision,
  shab double precision,
  izn double precision,
  urov double precision
);
create generator gen_apr_crv_points;

create table apr_zline_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_zline_period;

create table apr_zline_plan (
  id integer not null primary key,
  apr_zline_period_id integer not null,
  crv_start_km integer,
  crv_start_m double precision,
  crv_end_km integer,
  crv_end_m double precision,
  crv_len_1 double precision,
  crv_len_2 double precision,
  radius double precision,
  width double precision,
  wear double precision,
  enu_side_id integer
);
create generator gen_apr_zline_plan;

create table apr_zline_level (
  id integer not null primary key,
  apr_zline_period_id integer not null,
  lvl_start_km integer,
  lvl_start_m double precision,
  lvl_end_km integer,
  lvl_end_m double precision,
  lvl_len_1 double precision,
  lvl_len_2 double precision,
  lvl double precision
);
create generator gen_apr_zline_level;

create table apr_norma_width_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_norma_width_period;

create table apr_norma_width (
  id integer not null primary key,
  apr_norma_width_period_id integer not null,
  enu_norma_width_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_norma_width;

create table apr_norma_level_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_norma_level_period;

create table apr_norma_level (
  id integer not null primary key,
  apr_norma_level_period_id integer not null,
  enu_norma_level_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_norma_level;

create table apr_check_sections_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_check_sections_period;

create table apr_check_sections (
  id integer not null primary key,
  apr_check_sections_period_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision,
  avg_width double precision,
  sko_width double precision,
  avg_level double precision,
  sko_level double precision,
  podukl_mo double precision,
  podukl_sko double precision,
  r_podukl_mo double precision,
  r_podukl_sko double precision,
  shgr_mo double precision,
  shgr_sko double precision,
  r_shgr_mo double precision,
  r_shgr_sko double precision,
  izn_ng_mo double precision,
  izn_ng_sko double precision,
  r_izn_ng_mo double precision,
  r_izn_ng_sko double precision,
  plecho_mo double precision,
  plecho_sko double precision,
  r_plecho_mo double precision,
  r_plecho_sko double precision,
  box_mo double precision,
  box_sko double precision
);
create generator gen_apr_check_sections;

create table bld_bridge_section_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_bld_bridge_section_period;

create table bld_bridge_section (
  id integer not null primary key,
  bld_bridge_section_period_id integer not null,
  name varchar(100),
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_bld_bridge_section;

create table bld_tunnel_section_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_bld_tunnel_section_period;

create table bld_tunnel_section (
  id integer not null primary key,
  bld_tunnel_section_period_id integer not null,
  name varchar(100),
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_bld_tunnel_section;

create table apr_insulated_joint_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_insulated_joint_period;

create table apr_insulated_joint (
  id integer not null primary key,
  apr_insulated_joint_period_id integer not null,
  km integer,
  m double precision
);
create generator gen_apr_insulated_joint;

create table apr_profmarks_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_profmarks_period;

create table apr_profmarks (
  id integer not null primary key,
  apr_profmarks_period_id integer not null,
  profil double precision,
  km integer,
  m double precision
);
create generator gen_apr_profmarks;

create table apr_crossings_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_crossings_period;

create table apr_crossings (
  id integer not null primary key,
  apr_crossings_period_id integer not null,
  name varchar(100),
  enu_side_id integer,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_crossings;

create table tpl_switch_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_tpl_switch_period;

create table tpl_switch (
  id integer not null primary key,
  tpl_switch_period_id integer not null,
  km integer,
  m double precision,
  enu_switch_dir_id integer,
  enu_side_id integer,
  num varchar(20),
  enu_cross_mark_id integer not null
);
create generator gen_tpl_switch;

create table apr_long_rails_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_long_rails_period;

create table apr_long_rails (
  id integer not null primary key,
  apr_long_rails_period_id integer not null,
  enu_side_id integer,
  num varchar(20),
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_long_rails;

create table apr_crosstie_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_crosstie_period;

create table apr_crosstie (
  id integer not null primary key,
  apr_crosstie_period_id integer not null,
  enu_crosstie_type_id integer,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_crosstie;

create table apr_straight_side_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_straight_side_period;

create table apr_straight_side (
  id integer not null primary key,
  apr_straight_side_period_id integer not null,
  enu_side_id integer,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_straight_side;

create table apr_boltslot_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_boltslot_period;

create table apr_boltslot (
  id integer not null primary key,
  apr_boltslot_period_id integer not null,
  enu_norma_diameter_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_boltslot;

create table repair_project (
  id integer not null primary key,
  adm_way_id integer not null,
  enu_repair_type_id integer not null,
  start_date timestamp,
  end_date timestamp,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_repair_project;

create table apr_rails_sections_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_rails_sections_period;

create table apr_rails_sections (
  id integer not null primary key,
  apr_rails_sections_period_id integer not null,
  enu_rails_type_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_rails_sections;

create table apr_rails_brace_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_rails_brace_period;

create table apr_rails_brace (
  id integer not null primary key,
  apr_rails_brace_period_id integer not null,
  enu_brace_type_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_rails_brace;

create table apr_cham_joint_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_cham_joint_period;

create table apr_cham_joint (
  id integer not null primary key,
  apr_cham_joint_period_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_cham_joint;

create table apr_traffic_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_traffic_period;

create table apr_traffic (
  id integer not null primary key,
  apr_traffic_period_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision,
  traffic double precision
);
create generator gen_apr_traffic;

create table apr_wayclass_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_wayclass_period;

create table apr_wayclass (
  id integer not null primary key,
  apr_wayclass_period_id integer not null,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision,
  enu_wayclass_id integer
);
create generator gen_apr_wayclass;

create table apr_lineclass (
  id integer not null primary key,
  adm_way_id integer not null,
  enu_lineclass_id integer,
  enu_special_lines_id integer,
  start_km integer,
  start_m double precision,
  end_km integer,
  end_m double precision
);
create generator gen_apr_lineclass;

create table apr_gnss_period (
  id integer not null primary key,
  adm_way_id integer not null,
  start_date date not null,
  end_date date not null
);
create generator gen_apr_gnss_period;

create table apr_gnss (
  id integer not null primary key,
  apr_gnss_period_id integer not null,
  km integer,
  m double precision,
  latitude double precision,
  longitude double precision,
  altitude double precision
);
create generator gen_apr_gnss;

-- The station's login reads everything.
grant select on srv_options to public;
grant select on srv_db_info to public;
grant select on adm_road to public;
grant select on adm_nod to public;
grant select on enu_dist_name to public;
grant select on adm_distantion to public;
grant select on adm_pchu to public;
grant select on adm_pd to public;
grant select on adm_pdb to public;
grant select on adm_direction to public;
grant select on adm_way to public;
grant select on adm_station to public;
grant select on adm_forsat_code to public;
grant select on srv_forsat to public;
grant select on msr_trail to public;
grant select on enu_marker_type to public;
grant select on msr_way_marker to public;
grant select on enu_norma_width to public;
grant select on enu_norma_level to public;
grant select on enu_norma_diameter to public;
grant select on enu_tempspeed_reason to public;
grant select on enu_cross_mark to public;
grant select on enu_repair_type to public;
grant select on enu_rails_type to public;
grant select on enu_brace_type to public;
grant select on enu_lineclass to public;
grant select on enu_special_lines to public;
grant select on tpl_nst_km_period to public;
grant select on tpl_nst_km to public;
grant select on tpl_dist_section_period to public;
grant select on tpl_dist_section to public;
grant select on tpl_pd_section_period to public;
grant select on tpl_pd_section to public;
grant select on tpl_pdb_section_period to public;
grant select on tpl_pdb_section to public;
grant select on tpl_station_section_period to public;
grant select on tpl_station_section to public;
grant select on apr_speed_period to public;
grant select on apr_speed to public;
grant select on apr_tempspeed_period to public;
grant select on apr_tempspeed to public;
grant select on apr_rfid_period to public;
grant select on apr_rfid to public;
grant select on apr_testrun to public;
grant select on apr_deform_subgrade_period to public;
grant select on apr_deform_subgrade to public;
grant select on apr_curve_period to public;
grant select on apr_curve to public;
grant select on apr_elcurve to public;
grant select on apr_crv_points to public;
grant select on apr_zline_period to public;
grant select on apr_zline_plan to public;
grant select on apr_zline_level to public;
grant select on apr_norma_width_period to public;
grant select on apr_norma_width to public;
grant select on apr_norma_level_period to public;
grant select on apr_norma_level to public;
grant select on apr_check_sections_period to public;
grant select on apr_check_sections to public;
grant select on bld_bridge_section_period to public;
grant select on bld_bridge_section to public;
grant select on bld_tunnel_section_period to public;
grant select on bld_tunnel_section to public;
grant select on apr_insulated_joint_period to public;
grant select on apr_insulated_joint to public;
grant select on apr_profmarks_period to public;
grant select on apr_profmarks to public;
grant select on apr_crossings_period to public;
grant select on apr_crossings to public;
grant select on tpl_switch_period to public;
grant select on tpl_switch to public;
grant select on apr_long_rails_period to public;
grant select on apr_long_rails to public;
grant select on apr_crosstie_period to public;
grant select on apr_crosstie to public;
grant select on apr_straight_side_period to public;
grant select on apr_straight_side to public;
grant select on apr_boltslot_period to public;
grant select on apr_boltslot to public;
grant select on repair_project to public;
grant select on apr_rails_sections_period to public;
grant select on apr_rails_sections to public;
grant select on apr_rails_brace_period to public;
grant select on apr_rails_brace to public;
grant select on apr_cham_joint_period to public;
grant select on apr_cham_joint to public;
grant select on apr_traffic_period to public;
grant select on apr_traffic to public;
grant select on apr_wayclass_period to public;
grant select on apr_wayclass to public;
grant select on apr_lineclass to public;
grant select on apr_gnss_period to public;
grant select on apr_gnss to public;

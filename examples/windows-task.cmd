@rem Writes the index of the documents in C:\inetpub\wwwroot\docs every ten minutes,
@rem with the Windows Task Scheduler. Change C:\inetpub\wwwroot\docs to your folder of
@rem documents and copy pageindex.exe there (renamed index.exe, it writes index.html,
@rem the page a web server shows for the folder). Run this once from a command prompt
@rem opened with "Run as administrator": the task runs as SYSTEM, unseen, whether or not
@rem anyone is logged on, so no window ever opens on anyone's desktop. SYSTEM may write
@rem any local folder (not a network share); keep the folder one that only
@rem administrators may change, since whoever can replace the program there runs theirs
@rem as SYSTEM. To run it as a user of yours instead, put /ru USER /rp PASSWORD in place
@rem of /ru SYSTEM (the user needs "Log on as a batch job", which administrators have);
@rem it then runs unseen as well. "schtasks /delete /tn pageindex /f" ends it.
schtasks /create /tn pageindex /sc minute /mo 10 /ru SYSTEM /tr "C:\inetpub\wwwroot\docs\index.exe" /f

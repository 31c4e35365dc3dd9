<?xml version="1.0" encoding="UTF-8"?>
<!-- Parar sites of a group or of all groups. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Parar sites</h1>
<form method="post" action="stopOrvos.xml">
Grupo:
<select name="Grupo" id="Grupo">
<option value="">Todos</option>
<xsl:for-each select="stop/Grupos/Grupo">
<option value="{Id}"><xsl:if test="GroupSelected"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="Nome"/></option>
</xsl:for-each>
</select>
<input type="submit" class="button" name="btn_stop" id="btn_stop" value="Parar"/>
</form>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
